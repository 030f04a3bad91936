#include <winsock2.h>

#include "platform/engines/download/System.h"

namespace mj::dl {

curl_socket_t OpenSocketNoInherit(int family, int type, int protocol) {
    return WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// The program starts other programs through the shell, which hands them none of its handles.
CURLM* NewMultiNoInherit() {
    return curl_multi_init();
}

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

}  // namespace mj::dl
