// The flat and global forms of the buffer accesses: the same access at a
// 64-bit address, on the generations that have them.
#include "SCTargetInfo.h"

namespace sc {

namespace {

struct AddressForm {
    uint32_t buffer, flat, global;
};

constexpr AddressForm kAddressForms[] = {
    {0, 148, 180},   {1, 149, 181},   {2, 150, 182},   {3, 151, 183},   {6, 154, 184},   {7, 155, 185},
    {8, 156, 186},   {9, 157, 187},   {10, 158, 188},  {516, 158, 188}, {11, 159, 189},  {517, 159, 189},
    {12, 160, 190},  {518, 160, 190}, {13, 161, 191},  {519, 161, 191}, {27, 162, 192},  {32, 167, 197},
    {33, 168, 198},  {36, 171, 201},  {37, 172, 202},  {39, 174, 204},  {528, 174, 204}, {40, 175, 205},
    {529, 175, 205}, {41, 176, 206},  {530, 176, 206}, {42, 177, 207},  {531, 177, 207}, {56, 178, 208},
};

} // namespace

uint32_t SCTargetInfo::GetAddressFormOpcode(uint32_t opcode) const {
    if (family_ < 4) return kNoAddressForm;
    for (const AddressForm& form : kAddressForms)
        if (form.buffer == opcode) return family_ >= 7 ? form.global : form.flat;
    return kNoAddressForm;
}

} // namespace sc
