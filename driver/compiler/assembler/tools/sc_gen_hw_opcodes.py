#!/usr/bin/env python3
"""Builds the compiler's opcode translation tables.

Inputs: the machine-opcode meaning table (ir/SCOpcodeMeaning.cpp), which
names the hardware instruction each compiler opcode becomes, and the five
back-ends' instruction lists (assembler/isa/*.tsv), which give the opcode
number and native encoding of every instruction name per generation.

Output: one C++ source with, per generation, the overlay table of 1,000
signed 16-bit entries (the hardware opcode, -2 where the generation keeps
the older value, -3 where it has no such instruction) and the native
format of every entry after the overlays are resolved.
"""
import os
import re
import sys

# Oldest first; the vocabulary file of each emitter generation.
GENERATIONS = ['yb', 'yc', 'yd', 'ardo31', 'ardo4']
TABLE_SIZE = 1000
UNCHANGED = -2
NONE = -3

# Format codes of SCHwFormat (ir/SCHwOpcodes.h); keep in step.
FORMATS = ['NONE', 'SOP1', 'SOP2', 'SOPK', 'SOPC', 'SOPP', 'SMRD', 'SMEM', 'VOP1', 'VOP2', 'VOPC',
           'VOP3', 'VOP3P', 'VINTRP', 'DS', 'MUBUF', 'MTBUF', 'MIMG', 'EXP', 'FLAT', 'GLOBAL',
           'SCRATCH']

# Where the tables must hold a value the vocabulary alone does not give:
# (compiler opcode, first generation index, value). The relative-register
# move gives way to the index mode from the third generation on, and the
# last entry is the empty slot every table keeps at 0.
FIXED = [
    (820, 2, NONE),
    (999, 0, 0),
]

# The older generations have only the integer add and subtracts that also
# write a carry (or borrow) lane mask, under the names the newest one gives
# its plain forms. Such a row serves the compiler's carry-out opcode and
# never the plain one, whose users leave no carry destination: encoding a
# plain add with it would overwrite a lane mask the program may hold.
CARRY_OUT_NAMES = {
    537: ['v_add_i32', 'v_add_u32'],
    959: ['v_sub_i32', 'v_sub_u32'],
}
CARRY_NAMES = {n for names in CARRY_OUT_NAMES.values() for n in names}

# The newest generation renames the add with carry-in and the subtract with
# borrow-in after their carry-out (the older names are the meanings').
NEWER_NAMES = {
    536: ['v_addc_co_u32'],
    958: ['v_subb_co_u32'],
}


def serves(op, name, row):
    """Whether the vocabulary row of `name` encodes compiler opcode `op`."""
    carry = row[2]
    if op in CARRY_OUT_NAMES:
        return carry
    return not (carry and name in CARRY_NAMES)

# Native encodings preferred when a name has rows in several (the short
# vector forms before their three-operand twins).
PREFERENCE = ['VOP1', 'VOP2', 'VOPC', 'VINTRP', 'SOP1', 'SOP2', 'SOPK', 'SOPC', 'SOPP', 'SMRD',
              'SMEM', 'DS', 'MUBUF', 'MTBUF', 'MIMG', 'EXP', 'FLAT', 'GLOBAL', 'SCRATCH', 'VOP3P',
              'VOP3']


def read_meanings(path):
    text = open(path, encoding='utf-8').read()
    rows = {}
    for m in re.finditer(r'\{\s*(\d+)\s*,\s*"([^"]*)"', text):
        rows[int(m.group(1))] = m.group(2)
    return rows


def read_vocabulary(path):
    """name -> (encoding, opcode, writes a carry) of the instruction's
    native encoding; the carry shows as the implicit lane-mask destination
    of the short form."""
    found = {}
    with open(path, encoding='utf-8') as f:
        next(f)
        for line in f:
            cols = line.rstrip('\n').split('\t')
            if len(cols) < 5:
                continue
            enc, op, mnem = cols[0], int(cols[1]), cols[2]
            if mnem.endswith('_e64'):
                continue  # the three-operand twin of a short form
            name = mnem[:-4] if mnem.endswith('_e32') else mnem
            operands = [o.strip() for o in cols[3].split(',')]
            carry = enc == 'VOP2' and len(operands) > 1 and operands[1] == 'vcc'
            old = found.get(name)
            if old is None or PREFERENCE.index(enc) < PREFERENCE.index(old[0]):
                found[name] = (enc, op, carry)
    return found


def build(meanings, vocabularies):
    full = []  # per generation: list of (value, format index)
    for g, vocab in enumerate(vocabularies):
        row = [(NONE, 0)] * TABLE_SIZE
        for op, name in meanings.items():
            if op >= TABLE_SIZE or name == 'internal':
                continue
            names = [name] + CARRY_OUT_NAMES.get(op, []) + NEWER_NAMES.get(op, [])
            found = [vocab[n] for n in names if n in vocab and serves(op, n, vocab[n])]
            if not found:
                continue
            enc, hw, _ = found[0]
            row[op] = (hw, FORMATS.index(enc))
        for op, first, value in FIXED:
            if g >= first:
                row[op] = (value, 0 if value < 0 or op == 999 else row[op][1])
        full.append(row)
    overlays = []
    for g, row in enumerate(full):
        if g == 0:
            overlays.append([v for v, _ in row])
        else:
            older = full[g - 1]
            overlays.append([UNCHANGED if v == older[i][0] else v for i, (v, _) in enumerate(row)])
    return full, overlays


def c_array(values, per_line=20):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append('        ' + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
    return '\n'.join(lines)


def main():
    meaning_path, isa_dir, out_path = sys.argv[1], sys.argv[2], sys.argv[3]
    meanings = read_meanings(meaning_path)
    vocabularies = [read_vocabulary(os.path.join(isa_dir, g + '.tsv')) for g in GENERATIONS]
    full, overlays = build(meanings, vocabularies)
    out = ['// Generated by sc_gen_hw_opcodes.py from the opcode meanings and the',
           '// instruction lists; do not edit.', '#include "SCHwOpcodes.h"', '', 'namespace sc {', '',
           'const int16_t kHwOpcodeOverlay[kHwOpcodeTables][kHwOpcodeTableSize] = {']
    for table in overlays:
        out += ['    {', c_array(table), '    },']
    out += ['};', '', 'const uint8_t kHwOpcodeFormat[kHwOpcodeTables][kHwOpcodeTableSize] = {']
    for row in full:
        out += ['    {', c_array([f for _, f in row]), '    },']
    out += ['};', '', '} // namespace sc', '']
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    tmp = out_path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))
    os.replace(tmp, out_path)


if __name__ == '__main__':
    main()
