#include "data/KerberosTicket.h"

#include <gssapi/gssapi.h>

namespace quillmoor::data {

bool HasKerberosTicket() {
  OM_uint32 minor = 0;
  gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
  OM_uint32 lifetime = 0;
  const OM_uint32 major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_INITIATE,
                                           &credential, nullptr, &lifetime);
  if (credential != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &credential);
  return !GSS_ERROR(major) && lifetime > 0;
}

}  // namespace quillmoor::data
