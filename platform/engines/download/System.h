// What the download library needs of the system besides its files: sockets and handles that no child process
// inherits, and the local time. One implementation per system.
#pragma once

#include <curl/curl.h>

#include <ctime>

namespace mj::dl {

curl_socket_t OpenSocketNoInherit(int family, int type, int protocol);
// A multi handle whose own wake-up sockets no child process inherits.
CURLM* NewMultiNoInherit();
std::tm LocalTime(std::time_t t);

}  // namespace mj::dl
