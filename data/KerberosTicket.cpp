#include "data/KerberosTicket.h"

#include <dlfcn.h>
#include <gssapi/gssapi.h>

namespace quillmoor::data {

namespace {

// GSSAPI is opened when a login first asks about a ticket, not linked: the
// driver brings the same library when it connects, and linked it would load
// Kerberos's six libraries with every start of the window.
constexpr char kGssapiLibrary[] = "libgssapi_krb5.so.2";

struct Gssapi {
  decltype(&gss_acquire_cred) acquireCred = nullptr;
  decltype(&gss_release_cred) releaseCred = nullptr;
};

// Empty when the library or its functions are missing.
const Gssapi& LoadedGssapi() {
  static const Gssapi gssapi = [] {
    Gssapi functions;
    void* library = dlopen(kGssapiLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return functions;
    functions.acquireCred = reinterpret_cast<decltype(&gss_acquire_cred)>(dlsym(library, "gss_acquire_cred"));
    functions.releaseCred = reinterpret_cast<decltype(&gss_release_cred)>(dlsym(library, "gss_release_cred"));
    return functions;
  }();
  return gssapi;
}

}  // namespace

bool HasKerberosTicket() {
  const Gssapi& gssapi = LoadedGssapi();
  if (!gssapi.acquireCred || !gssapi.releaseCred) return false;
  OM_uint32 minor = 0;
  gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
  OM_uint32 lifetime = 0;
  const OM_uint32 major = gssapi.acquireCred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET,
                                             GSS_C_INITIATE, &credential, nullptr, &lifetime);
  if (credential != GSS_C_NO_CREDENTIAL) gssapi.releaseCred(&minor, &credential);
  return !GSS_ERROR(major) && lifetime > 0;
}

}  // namespace quillmoor::data
