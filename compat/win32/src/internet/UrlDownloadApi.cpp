// Downloading a document to a file: from the user's internet cache when the
// address has an entry, otherwise over the layer's client, then into the
// cache.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Wide.h"
#include "inetcache/UrlCache.h"
#include "internet/HttpExchange.h"
#include "machine/MachineRoot.h"
#include "win32/bindstatus.h"
#include "win32/urlmon.h"

using namespace win32;
using namespace win32::internet;

namespace {

HRESULT ResultOf(const HttpResponse& response) {
    switch (response.failure) {
    case HttpFailure::None: break;
    case HttpFailure::InvalidUrl:
    case HttpFailure::UnsupportedScheme: return INET_E_INVALID_URL;
    case HttpFailure::Offline:
    case HttpFailure::NameNotResolved:
    case HttpFailure::CannotConnect: return INET_E_CANNOT_CONNECT;
    case HttpFailure::Security: return INET_E_SECURITY_PROBLEM;
    case HttpFailure::Timeout:
    case HttpFailure::Aborted: return INET_E_DOWNLOAD_FAILURE;
    case HttpFailure::Cancelled: return E_ABORT;
    }
    if (response.status == 404 || response.status == 410) return INET_E_OBJECT_NOT_FOUND;
    if (response.status < 200 || response.status >= 300) return INET_E_DOWNLOAD_FAILURE;
    return S_OK;
}

// The body into `temporary`, readable by the user alone.
bool WriteBody(HttpResponse& response, const std::string& temporary) {
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return false;
    ::chmod(temporary.c_str(), 0600);
    char chunk[64 * 1024];
    bool ok = true;
    for (size_t got; ok && (got = response.Read(chunk, sizeof chunk)) > 0;) ok = std::fwrite(chunk, 1, got, out) == got;
    ok = std::fflush(out) == 0 && ok;
    return std::fclose(out) == 0 && ok;
}

} // namespace

extern "C" HRESULT WINAPI URLDownloadToFileW(LPUNKNOWN, LPCWSTR url, LPCWSTR fileName, DWORD,
                                             LPBINDSTATUSCALLBACK callback) {
    if (!url || !*url || !fileName || !*fileName) return E_INVALIDARG;
    const std::string address = Narrow(WView(url));
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) return INET_E_INVALID_URL;
    std::string target = Narrow(WView(fileName));
    for (char& c : target)
        if (c == '\\') c = '/';
    const std::string temporary = target + ".download";
    std::error_code ec;

    const std::filesystem::path entry = inetcache::EntryFolder(address);
    {
        std::lock_guard<std::mutex> guard(inetcache::CacheLock());
        if (inetcache::HoldsEntry(entry, address)) {
            std::filesystem::copy_file(entry / "data", temporary, std::filesystem::copy_options::overwrite_existing,
                                       ec);
            if (ec) return E_FAIL;
            std::filesystem::rename(temporary, target, ec);
            if (ec) std::filesystem::remove(temporary, ec);
            return ec ? E_FAIL : S_OK;
        }
    }

    HttpRequest outgoing;
    outgoing.url = address;
    outgoing.secure = address.rfind("https://", 0) == 0;
    if (callback)
        outgoing.cancelled = [callback] {
            return callback->OnProgress(0, 0, BINDSTATUS_CONNECTING, nullptr) == E_ABORT;
        };
    HttpResponse response = RunExchange(outgoing);
    if (const HRESULT result = ResultOf(response); result != S_OK) return result;
    if (!WriteBody(response, temporary)) {
        std::filesystem::remove(temporary, ec);
        return E_FAIL;
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return E_FAIL;
    }
    // The cached copy is made from the file just written, under the cache's
    // own atomic writes; a cache that cannot be written costs only the next
    // download.
    std::lock_guard<std::mutex> guard(inetcache::CacheLock());
    if (valtor::machine::CreateUserOnlyFolders(entry)) {
        std::filesystem::copy_file(target, entry / "data.new", std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) std::filesystem::rename(entry / "data.new", entry / "data", ec);
        if (!ec) valtor::machine::WriteFileAtomically(entry / "url", address);
    }
    return S_OK;
}
