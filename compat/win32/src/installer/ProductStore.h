#pragma once
// Installed products of the simulated machine, one record per product code.
#include <map>
#include <optional>
#include <string>

namespace win32::installer {

struct Product {
    std::string code;
    std::string name;
    std::map<std::string, std::string> properties;
};

// Product codes are GUIDs in braces; anything else names no product.
bool IsProductCode(const std::string& code);
std::optional<Product> FindProduct(const std::string& code);
bool SaveProduct(const Product& product);
bool RemoveProduct(const std::string& code);

} // namespace win32::installer
