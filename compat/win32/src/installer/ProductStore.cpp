#include "installer/ProductStore.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "machine/MachineRoot.h"
#include "core/FileBytes.h"

namespace win32::installer {

namespace {

// Upper-case, so that codes written in either case name one record.
std::string Canonical(const std::string& code) {
    std::string out = code;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::filesystem::path RecordOf(const std::string& code) {
    return valtor::machine::Folder("installer/products") / (Canonical(code) + ".json");
}

} // namespace

bool IsProductCode(const std::string& code) {
    // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
    if (code.size() != 38 || code.front() != '{' || code.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? code[i] != '-' : !std::isxdigit(static_cast<unsigned char>(code[i]))) return false;
    }
    return true;
}

std::optional<Product> FindProduct(const std::string& code) {
    if (!IsProductCode(code)) return std::nullopt;
    const std::optional<std::string> text = ReadFileBytes(RecordOf(code));
    if (!text) return std::nullopt;
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;
    Product product;
    product.code = Canonical(code);
    if (auto name = doc.find("ProductName"); name != doc.end() && name->is_string()) product.name = *name;
    if (auto props = doc.find("Properties"); props != doc.end() && props->is_object()) {
        for (const auto& [key, value] : props->items()) {
            if (value.is_string()) product.properties[key] = value.get<std::string>();
        }
    }
    return product;
}

bool SaveProduct(const Product& product) {
    const nlohmann::json doc = {
        {"ProductCode", Canonical(product.code)}, {"ProductName", product.name}, {"Properties", product.properties}};
    return valtor::machine::WriteFileAtomically(RecordOf(product.code),
                                                doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool RemoveProduct(const std::string& code) {
    std::error_code ec;
    return IsProductCode(code) && std::filesystem::remove(RecordOf(code), ec);
}

} // namespace win32::installer
