// Whether this user holds a Kerberos ticket, which the integrated login
// (Integrated Security=SSPI) needs on Linux.
#pragma once

namespace quillmoor::data {

// True when GSSAPI finds a current (unexpired) credential in the user's
// credential cache (kinit puts one there; KRB5CCNAME names another cache).
bool HasKerberosTicket();

}  // namespace quillmoor::data
