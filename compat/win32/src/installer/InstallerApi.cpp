// Installing, reconfiguring and removing products of the simulated machine.
// Nothing here runs package code: a package describes its product, and the
// installer keeps the record of what is installed with which properties.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/Wide.h"
#include "installer/ProductStore.h"
#include "installer/PropertyLine.h"
#include "win32/msi.h"

using namespace win32;
using namespace win32::installer;

namespace {

// A package file is small; a larger file is not one.
constexpr size_t kMaxPackage = 1024 * 1024;
constexpr DWORD kLevelFlags = INSTALLUILEVEL_HIDECANCEL | INSTALLUILEVEL_PROGRESSONLY | INSTALLUILEVEL_ENDDIALOG |
                              INSTALLUILEVEL_SOURCERESONLY | INSTALLUILEVEL_UACONLY;

struct UiState {
    std::mutex mu;
    DWORD level = INSTALLUILEVEL_DEFAULT;
    HWND parent = nullptr;
};

UiState& Ui() {
    static UiState* state = new UiState();
    return *state;
}

// Installs and reconfigurations of one product do not interleave.
std::mutex& StoreLock() {
    static std::mutex m;
    return m;
}

// A file the package places: a plain name, never a path out of the folder.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// The package's "Files" (names) made, empty and user-only, in INSTALLDIR (a
// host folder; backslashes taken as separators). False when one cannot be.
bool PlaceFiles(const nlohmann::json& package, const std::map<std::string, std::string>& properties) {
    const auto files = package.find("Files");
    if (files == package.end()) return true;
    if (!files->is_array()) return false;
    const auto folder = properties.find("INSTALLDIR");
    if (folder == properties.end() || folder->second.empty()) return false;
    std::string dir = folder->second;
    for (char& c : dir)
        if (c == '\\') c = '/';
    for (const nlohmann::json& file : *files) {
        if (!file.is_string() || !IsPlainFileName(file.get<std::string>())) return false;
        const std::string path = dir + "/" + file.get<std::string>();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

} // namespace

extern "C" {

INSTALLUILEVEL WINAPI MsiSetInternalUI(INSTALLUILEVEL level, HWND* parent) {
    UiState& ui = Ui();
    std::lock_guard<std::mutex> guard(ui.mu);
    const auto previous = static_cast<INSTALLUILEVEL>(ui.level);
    const DWORD base = static_cast<DWORD>(level) & ~kLevelFlags;
    if (base > INSTALLUILEVEL_FULL) return INSTALLUILEVEL_NOCHANGE;
    if (base != INSTALLUILEVEL_NOCHANGE) ui.level = static_cast<DWORD>(level);
    if (parent) {
        const HWND old = ui.parent;
        ui.parent = *parent;
        *parent = old;
    }
    return previous;
}

UINT WINAPI MsiInstallProductW(LPCWSTR packagePath, LPCWSTR commandLine) {
    if (!packagePath || !*packagePath) return ERROR_INVALID_PARAMETER;
    const std::optional<std::map<std::string, std::string>> properties = ParsePropertyLine(WView(commandLine));
    if (!properties) return ERROR_INVALID_COMMAND_LINE;
    std::ifstream in(Narrow(WView(packagePath)), std::ios::binary);
    if (!in) return ERROR_INSTALL_PACKAGE_OPEN_FAILED;
    std::string text(kMaxPackage + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxPackage) return ERROR_INSTALL_PACKAGE_INVALID;
    const nlohmann::json package = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!package.is_object()) return ERROR_INSTALL_PACKAGE_INVALID;
    const auto code = package.find("ProductCode");
    if (code == package.end() || !code->is_string() || !IsProductCode(code->get<std::string>())) {
        return ERROR_INSTALL_PACKAGE_INVALID;
    }
    // A package may stand for one whose user cancels (1602) or that fails
    // (1603): nothing is installed then.
    if (auto result = package.find("Result"); result != package.end()) {
        if (!result->is_number_unsigned()) return ERROR_INSTALL_PACKAGE_INVALID;
        const auto value = result->get<uint64_t>();
        if (value == ERROR_INSTALL_USEREXIT || value == ERROR_INSTALL_FAILURE) return static_cast<UINT>(value);
        if (value != ERROR_SUCCESS) return ERROR_INSTALL_PACKAGE_INVALID;
    }
    if (!PlaceFiles(package, *properties)) return ERROR_INSTALL_FAILURE;
    Product product;
    product.code = code->get<std::string>();
    if (auto name = package.find("ProductName"); name != package.end() && name->is_string()) product.name = *name;
    product.properties = *properties;
    {
        std::lock_guard<std::mutex> guard(StoreLock());
        if (!SaveProduct(product)) return ERROR_INSTALL_FAILURE;
    }
    const auto reboot = package.find("RebootRequired");
    const bool needsRestart = reboot != package.end() && reboot->is_boolean() && reboot->get<bool>();
    return needsRestart ? ERROR_SUCCESS_REBOOT_REQUIRED : ERROR_SUCCESS;
}

UINT WINAPI MsiConfigureProductExW(LPCWSTR productCode, int installLevel, INSTALLSTATE state, LPCWSTR commandLine) {
    if (!productCode || installLevel < INSTALLLEVEL_DEFAULT || installLevel > INSTALLLEVEL_MAXIMUM) {
        return ERROR_INVALID_PARAMETER;
    }
    if (state != INSTALLSTATE_ABSENT && state != INSTALLSTATE_LOCAL && state != INSTALLSTATE_DEFAULT) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::string code = Narrow(WView(productCode));
    if (!IsProductCode(code)) return ERROR_INVALID_PARAMETER;
    const std::optional<std::map<std::string, std::string>> properties = ParsePropertyLine(WView(commandLine));
    if (!properties) return ERROR_INVALID_COMMAND_LINE;
    std::lock_guard<std::mutex> guard(StoreLock());
    std::optional<Product> product = FindProduct(code);
    if (!product) return ERROR_UNKNOWN_PRODUCT;
    if (state == INSTALLSTATE_ABSENT) return RemoveProduct(code) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
    for (const auto& [name, value] : *properties) product->properties[name] = value;
    return SaveProduct(*product) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

INSTALLSTATE WINAPI MsiQueryProductStateW(LPCWSTR productCode) {
    const std::string code = Narrow(WView(productCode));
    if (!IsProductCode(code)) return INSTALLSTATE_INVALIDARG;
    std::lock_guard<std::mutex> guard(StoreLock());
    return FindProduct(code) ? INSTALLSTATE_DEFAULT : INSTALLSTATE_UNKNOWN;
}

} // extern "C"
