#pragma once
// libcurl set up once per process, with its memory wiped as it is freed.
//
// libcurl copies what it sends and receives into buffers of its own: the
// request with its Authorization line and, for a small body, the body
// itself (a password, a token) in one send buffer; the answer in its
// receive buffer. It frees them as they are, so that the secrets would
// outlive the request in freed memory. Every block libcurl frees or moves
// here is zeroed first.
namespace net {

// Runs curl_global_init with the wiping allocator the first time it is
// called; later calls do nothing. Call it before any other libcurl function.
void init_curl();

}  // namespace net
