// What an address is, as every reader of pages decides it: its scheme,
// whether it is served from this machine, and how it is shown in messages.

#ifndef QUARRY_WEB_WEB_ADDRESS_H_
#define QUARRY_WEB_WEB_ADDRESS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quarry {

// True when `text` begins with "http://", "https://", "ftp://" or
// "file://", the scheme in any case: the addresses Quarry can read.
bool IsWebAddress(std::string_view text);

// True for ftp:// addresses (any case).
bool IsFtpAddress(std::string_view text);

// The retrieval protocol for an address: kProtocolFtp for ftp://, else
// kProtocolHttp (http, https and file).
int32_t ProtocolForAddress(std::string_view address);

// True for addresses served from this machine, which need no network:
// file://, and http(s)/ftp addresses whose host is localhost, 127.x.y.z or
// [::1].
bool IsLocalAddress(std::string_view address);

// `address` as messages may show it: the password of a
// "scheme://user:password@host" part replaced by "***", and control bytes
// escaped (EscapeControlBytes). Text that is not an address only gets its
// control bytes escaped.
std::string DisplayAddress(std::string_view address);

// `address` with the password of its "user:password@" part replaced by
// "***"; everything else unchanged.
std::string MaskCredentials(std::string_view address);

}  // namespace quarry

#endif  // QUARRY_WEB_WEB_ADDRESS_H_
