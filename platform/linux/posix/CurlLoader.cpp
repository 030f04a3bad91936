// libcurl is opened at the first download, not at start-up: with its TLS, LDAP and Kerberos libraries it costs
// a start about as much as Qt's own libraries. These definitions stand for libcurl's functions and forward to it.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

// One pointer per forwarded function, filled from the loaded library; the variadic ones keep
// libcurl's variadic form so that a single argument can be passed on.
struct Api {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_pause)(CURL*, int);
    void (*free_)(void*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
    CURLMcode (*multi_wakeup)(CURLM*);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
};

template <typename Fn>
bool Bind(void* lib, const char* name, Fn& fn) {
    // The dlsym result is cast to the pointer's type; a missing symbol leaves it null and fails
    // the bind.
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
    return fn != nullptr;
}

// Guards the soname and the tried flag, which the test hook resets, as well as the static table
// filled inside Curl.
std::mutex g_loadMutex;
const char* g_soname = "libcurl.so.4";
bool g_tried = false;

// Every function or none: a library without one of them is as good as no library.
const Api* Curl() {
    static Api api;
    static bool ok = false;
    // Every forwarded call goes through this lock, so concurrent first calls load the library only
    // once.
    std::lock_guard lock(g_loadMutex);
    if (!g_tried) {
        // Set before the attempt, so a failed load is not retried until the test hook clears the
        // flag.
        g_tried = true;
        ok = false;
        // RTLD_NOW resolves all of libcurl's references at load time, so a broken library fails
        // here rather than at a later call; RTLD_LOCAL keeps its symbols out of the global scope.
        void* lib = dlopen(g_soname, RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        // The chain stops at the first missing symbol, and ok then stays false.
        ok = Bind(lib, "curl_global_init", api.global_init) && Bind(lib, "curl_easy_init", api.easy_init) &&
             Bind(lib, "curl_easy_setopt", api.easy_setopt) && Bind(lib, "curl_easy_getinfo", api.easy_getinfo) &&
             Bind(lib, "curl_easy_cleanup", api.easy_cleanup) && Bind(lib, "curl_easy_pause", api.easy_pause) &&
             Bind(lib, "curl_free", api.free_) && Bind(lib, "curl_multi_init", api.multi_init) &&
             Bind(lib, "curl_multi_add_handle", api.multi_add_handle) &&
             Bind(lib, "curl_multi_remove_handle", api.multi_remove_handle) &&
             Bind(lib, "curl_multi_cleanup", api.multi_cleanup) &&
             Bind(lib, "curl_multi_info_read", api.multi_info_read) &&
             Bind(lib, "curl_multi_perform", api.multi_perform) && Bind(lib, "curl_multi_poll", api.multi_poll) &&
             Bind(lib, "curl_multi_wakeup", api.multi_wakeup) && Bind(lib, "curl_slist_append", api.slist_append) &&
             Bind(lib, "curl_slist_free_all", api.slist_free_all) && Bind(lib, "curl_url", api.url) &&
             Bind(lib, "curl_url_cleanup", api.url_cleanup) && Bind(lib, "curl_url_get", api.url_get) &&
             Bind(lib, "curl_url_set", api.url_set);
    }
    // Every successful call returns the same static table.
    return ok ? &api : nullptr;
}

}  // namespace

namespace mj::dl::testing {
void UseCurlLibrary(const char* soname) {
    // Takes the same lock as Curl, so the next forwarded call tries to load the given soname
    // afresh.
    std::lock_guard lock(g_loadMutex);
    g_soname = soname;
    g_tried = false;
}
}  // namespace mj::dl::testing

extern "C" {

// Each definition forwards when the library is available. Otherwise it returns its kind's failure
// value (CURLE_FAILED_INIT, CURLM_INTERNAL_ERROR, CURLUE_OUT_OF_MEMORY or null), or does nothing
// for the cleanup and free calls.
CURLcode curl_global_init(long flags) {
    const Api* c = Curl();
    return c ? c->global_init(flags) : CURLE_FAILED_INIT;
}
CURL* curl_easy_init() {
    const Api* c = Curl();
    return c ? c->easy_init() : nullptr;
}
// A variadic argument cannot be forwarded as it is, so it is read with the type libcurl expects
// and passed on as a single argument.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    const Api* c = Curl();
    if (!c) return CURLE_FAILED_INIT;
    // One argument follows, of the type the option's number range gives.
    va_list ap;
    va_start(ap, option);
    CURLcode result;
    // libcurl numbers options by type. Below CURLOPTTYPE_OBJECTPOINT the argument is a long, then
    // a pointer, then a function pointer, then curl_off_t, and from CURLOPTTYPE_BLOB a pointer
    // again. For example, CURLOPT_TIMEOUT falls in the long range.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = c->easy_setopt(curl, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = c->easy_setopt(curl, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = c->easy_setopt(curl, option, va_arg(ap, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = c->easy_setopt(curl, option, va_arg(ap, curl_off_t));
    else
        result = c->easy_setopt(curl, option, va_arg(ap, void*));
    va_end(ap);
    return result;
}
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    const Api* c = Curl();
    if (!c) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    // Every CURLINFO result is written through a pointer, so one void* is read and passed on.
    const CURLcode result = c->easy_getinfo(curl, info, va_arg(ap, void*));
    va_end(ap);
    return result;
}
void curl_easy_cleanup(CURL* curl) {
    if (const Api* c = Curl()) c->easy_cleanup(curl);
}
CURLcode curl_easy_pause(CURL* curl, int bitmask) {
    const Api* c = Curl();
    return c ? c->easy_pause(curl, bitmask) : CURLE_FAILED_INIT;
}
void curl_free(void* p) {
    if (const Api* c = Curl()) c->free_(p);
}
CURLM* curl_multi_init() {
    const Api* c = Curl();
    return c ? c->multi_init() : nullptr;
}
CURLMcode curl_multi_add_handle(CURLM* m, CURL* e) {
    const Api* c = Curl();
    return c ? c->multi_add_handle(m, e) : CURLM_INTERNAL_ERROR;
}
CURLMcode curl_multi_remove_handle(CURLM* m, CURL* e) {
    const Api* c = Curl();
    return c ? c->multi_remove_handle(m, e) : CURLM_INTERNAL_ERROR;
}
CURLMcode curl_multi_cleanup(CURLM* m) {
    const Api* c = Curl();
    return c ? c->multi_cleanup(m) : CURLM_INTERNAL_ERROR;
}
CURLMsg* curl_multi_info_read(CURLM* m, int* left) {
    const Api* c = Curl();
    return c ? c->multi_info_read(m, left) : nullptr;
}
CURLMcode curl_multi_perform(CURLM* m, int* running) {
    const Api* c = Curl();
    return c ? c->multi_perform(m, running) : CURLM_INTERNAL_ERROR;
}
CURLMcode curl_multi_poll(CURLM* m, curl_waitfd extra[], unsigned int n, int timeoutMs, int* ready) {
    const Api* c = Curl();
    return c ? c->multi_poll(m, extra, n, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}
CURLMcode curl_multi_wakeup(CURLM* m) {
    const Api* c = Curl();
    return c ? c->multi_wakeup(m) : CURLM_INTERNAL_ERROR;
}
curl_slist* curl_slist_append(curl_slist* list, const char* s) {
    const Api* c = Curl();
    return c ? c->slist_append(list, s) : nullptr;
}
void curl_slist_free_all(curl_slist* list) {
    if (const Api* c = Curl()) c->slist_free_all(list);
}
CURLU* curl_url() {
    const Api* c = Curl();
    return c ? c->url() : nullptr;
}
void curl_url_cleanup(CURLU* u) {
    if (const Api* c = Curl()) c->url_cleanup(u);
}
CURLUcode curl_url_get(CURLU* u, CURLUPart what, char** part, unsigned int flags) {
    const Api* c = Curl();
    return c ? c->url_get(u, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}
CURLUcode curl_url_set(CURLU* u, CURLUPart what, const char* part, unsigned int flags) {
    const Api* c = Curl();
    return c ? c->url_set(u, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
