// libcurl, opened when the store is first reached (the store view, `store
// list`). Linked as usual it brings some thirty libraries (TLS, Kerberos,
// LDAP) into every host that loads the plug-in and every run of the tool,
// whose dynamic linking alone costs more than the rest of a short command.
// Without libcurl every call fails as libcurl's own would without memory:
// null handles and error codes. The forwarders are hidden, as all our code
// is: a host's own libcurl never binds to them.
#define CURL_DISABLE_TYPECHECK 1
#include "OnDemandLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

namespace
{
    struct Curl
    {
        OnDemandLibrary library { "libcurl.so.4" };
#define SOLIVAN_CURL_FUNCTION(name) decltype (&::name) name = library.find<decltype (&::name)> (#name);
        SOLIVAN_CURL_FUNCTION (curl_global_init)
        SOLIVAN_CURL_FUNCTION (curl_version_info)
        SOLIVAN_CURL_FUNCTION (curl_easy_init)
        SOLIVAN_CURL_FUNCTION (curl_easy_cleanup)
        SOLIVAN_CURL_FUNCTION (curl_easy_setopt)
        SOLIVAN_CURL_FUNCTION (curl_easy_getinfo)
        SOLIVAN_CURL_FUNCTION (curl_multi_init)
        SOLIVAN_CURL_FUNCTION (curl_multi_cleanup)
        SOLIVAN_CURL_FUNCTION (curl_multi_add_handle)
        SOLIVAN_CURL_FUNCTION (curl_multi_remove_handle)
        SOLIVAN_CURL_FUNCTION (curl_multi_perform)
        SOLIVAN_CURL_FUNCTION (curl_multi_poll)
        SOLIVAN_CURL_FUNCTION (curl_multi_fdset)
        SOLIVAN_CURL_FUNCTION (curl_multi_info_read)
        SOLIVAN_CURL_FUNCTION (curl_multi_timeout)
        SOLIVAN_CURL_FUNCTION (curl_slist_append)
        SOLIVAN_CURL_FUNCTION (curl_slist_free_all)
#undef SOLIVAN_CURL_FUNCTION
    };

    const Curl& curl()
    {
        static const Curl c;
        return c;
    }

    // Calls the library's function, or gives `failure` when it is missing.
    template <typename Function, typename Result, typename... Args>
    Result call (Function f, Result failure, Args... args)
    {
        return f != nullptr ? f (args...) : failure;
    }
}

extern "C"
{
    CURLcode curl_global_init (long flags) { return call (curl().curl_global_init, CURLE_FAILED_INIT, flags); }
    curl_version_info_data* curl_version_info (CURLversion v)
    {
        return call (curl().curl_version_info, (curl_version_info_data*) nullptr, v);
    }
    CURL* curl_easy_init() { return call (curl().curl_easy_init, (CURL*) nullptr); }
    void curl_easy_cleanup (CURL* h)
    {
        if (curl().curl_easy_cleanup != nullptr)
            curl().curl_easy_cleanup (h);
    }

    // The one value after the option has the type its number's range names,
    // as libcurl itself reads it.
    CURLcode curl_easy_setopt (CURL* h, CURLoption option, ...)
    {
        const auto f = curl().curl_easy_setopt;
        if (f == nullptr)
            return CURLE_FAILED_INIT;
        va_list args;
        va_start (args, option);
        CURLcode result;
        if (option < CURLOPTTYPE_OBJECTPOINT)
            result = f (h, option, va_arg (args, long));
        else if (option < CURLOPTTYPE_FUNCTIONPOINT)
            result = f (h, option, va_arg (args, void*));
        else if (option < CURLOPTTYPE_OFF_T)
            result = f (h, option, va_arg (args, void (*)()));
        else if (option < CURLOPTTYPE_BLOB)
            result = f (h, option, va_arg (args, curl_off_t));
        else
            result = f (h, option, va_arg (args, void*));
        va_end (args);
        return result;
    }

    // Every query writes through one pointer.
    CURLcode curl_easy_getinfo (CURL* h, CURLINFO info, ...)
    {
        va_list args;
        va_start (args, info);
        void* destination = va_arg (args, void*);
        va_end (args);
        return call (curl().curl_easy_getinfo, CURLE_FAILED_INIT, h, info, destination);
    }

    CURLM* curl_multi_init() { return call (curl().curl_multi_init, (CURLM*) nullptr); }
    CURLMcode curl_multi_cleanup (CURLM* m) { return call (curl().curl_multi_cleanup, CURLM_INTERNAL_ERROR, m); }
    CURLMcode curl_multi_add_handle (CURLM* m, CURL* h) { return call (curl().curl_multi_add_handle, CURLM_INTERNAL_ERROR, m, h); }
    CURLMcode curl_multi_remove_handle (CURLM* m, CURL* h)
    {
        return call (curl().curl_multi_remove_handle, CURLM_INTERNAL_ERROR, m, h);
    }
    CURLMcode curl_multi_perform (CURLM* m, int* running) { return call (curl().curl_multi_perform, CURLM_INTERNAL_ERROR, m, running); }
    CURLMcode curl_multi_poll (CURLM* m, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready)
    {
        return call (curl().curl_multi_poll, CURLM_INTERNAL_ERROR, m, extra, count, timeoutMs, ready);
    }
    CURLMcode curl_multi_fdset (CURLM* m, fd_set* read, fd_set* write, fd_set* except, int* maxFd)
    {
        return call (curl().curl_multi_fdset, CURLM_INTERNAL_ERROR, m, read, write, except, maxFd);
    }
    CURLMsg* curl_multi_info_read (CURLM* m, int* queued) { return call (curl().curl_multi_info_read, (CURLMsg*) nullptr, m, queued); }
    CURLMcode curl_multi_timeout (CURLM* m, long* ms) { return call (curl().curl_multi_timeout, CURLM_INTERNAL_ERROR, m, ms); }
    curl_slist* curl_slist_append (curl_slist* list, const char* text)
    {
        return call (curl().curl_slist_append, (curl_slist*) nullptr, list, text);
    }
    void curl_slist_free_all (curl_slist* list)
    {
        if (curl().curl_slist_free_all != nullptr)
            curl().curl_slist_free_all (list);
    }
}
