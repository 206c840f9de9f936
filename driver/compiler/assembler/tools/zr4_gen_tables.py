#!/usr/bin/env python3
"""Builds zr4's per-generation instruction, operand and name tables.

Input: one TSV per generation (encoding, opcode, mnemonic, sample operands,
sample words). Output: one C++ source per generation plus one with the
shared data (the name permutation and the ASIC table).

The operand layout of an instruction is read off its sample: every operand
of the sample becomes a slot of the layout, with the operand kind that the
disassembler needs to print that field back the same way. Instructions with
equal layouts share a sub-encoding. All names are stored scrambled.
"""
import os
import re
import sys

# --- name scrambling -------------------------------------------------------
# Fixed forever: changing any of these changes every stored name.
PERM_SEED = 0x5EED2C4
ROW_STEP = 37
ROW_OFFSET = 11


def make_permutation():
    values = list(range(1, 256))
    state = PERM_SEED
    for i in range(len(values) - 1, 0, -1):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        j = state % (i + 1)
        values[i], values[j] = values[j], values[i]
    return values


PERM = make_permutation()


def scramble(text):
    data = text.encode('ascii')
    start = 0
    for b in data:
        start = (start * 31 + b) & 0xFF
    out = [start]
    row = start
    for c in data:
        out.append(PERM[(row * ROW_STEP + ROW_OFFSET + c) % 255])
        row = (row + 1) % 256
    out.append(0)
    return out


def c_bytes(text):
    return '(const unsigned char*)"' + ''.join('\\x%02x' % b for b in scramble(text)[:-1]) + '"'


# --- generation facts --------------------------------------------------------
ENC_IDS = {
    'yb': dict(SOP1=0, SOPC=1, SOPP=2, SOPK=3, SOP2=4, SMRD=5, VOP1=6, VOPC=7, VOP2=8, VINTRP=9,
               VOP3=10, DS=11, MUBUF=12, MTBUF=13, MIMG=14, EXP=15),
    'yc': dict(SOP1=0, SOPC=1, SOPP=2, SOPK=3, SOP2=4, SMRD=5, VOP1=6, VOPC=7, VOP2=8, VINTRP=9,
               VOP3=10, DS=11, MUBUF=12, MTBUF=13, MIMG=14, EXP=15, FLAT=16),
    'yd': dict(SOP1=1, SOPC=2, SOPP=3, SOPK=4, SOP2=5, SMEM=6, VOP1=7, VOPC=8, VOP2=9, VINTRP=10,
               VOP3=11, DS=12, MUBUF=13, MTBUF=14, MIMG=15, EXP=16, FLAT=17),
    'ardo4': dict(SOP1=1, SOPC=2, SOPP=3, SOPK=4, SOP2=5, SMEM=6, VOP1=7, VOPC=8, VOP2=9, VINTRP=10,
                  VOP3P=11, VOP3=12, DS=13, MUBUF=14, MTBUF=15, MIMG=16, EXP=17, FLAT=18),
}
ENC_IDS['ardo31'] = ENC_IDS['yd']

ENCODING_ROWS = [  # name, match, mask, bytes
    ('SOP1', 0xBE800000, 0xFF800000, 4), ('SOPC', 0xBF000000, 0xFF800000, 4),
    ('SOPP', 0xBF800000, 0xFF800000, 4), ('SOPK', 0xB0000000, 0xF0000000, 4),
    ('SOP2', 0x80000000, 0xC0000000, 4), ('SMRD', 0xC0000000, 0xF8000000, 4),
    ('SMEM', 0xC0000000, 0xFC000000, 8), ('VOP1', 0x7E000000, 0xFE000000, 4),
    ('VOPC', 0x7C000000, 0xFE000000, 4), ('VOP2', 0x00000000, 0x80000000, 4),
    ('VINTRP', None, 0xFC000000, 4), ('VOP3P', 0xD3800000, 0xFF800000, 8),
    ('VOP3', 0xD0000000, 0xFC000000, 8), ('DS', 0xD8000000, 0xFC000000, 8),
    ('MUBUF', 0xE0000000, 0xFC000000, 8), ('MTBUF', 0xE8000000, 0xFC000000, 8),
    ('MIMG', 0xF0000000, 0xFC000000, 8), ('EXP', None, 0xFC000000, 8),
    ('FLAT', 0xDC000000, 0xFC000000, 8),
]

# Operand kind codes, by class.
KINDS = {
    'yb': dict(VREG=0, EXPT=1, SNUM=5, SREG=6, VCC=21, SRC=15, ATTR=24, PARAM=25, LIT=32,
               SREGIMM=33, IMM16=35, LABEL=36, IMM8=35),
    'yc': dict(VREG=0, EXPT=1, SNUM=6, SREG=7, VCC=22, SRC=16, ATTR=25, PARAM=26, LIT=33,
               SREGIMM=34, IMM16=36, LABEL=37, IMM8=36),
    'yd': dict(VREG=63, EXPT=77, SNUM=53, SREG=54, VCC=62, SRC=41, ATTR=66, PARAM=69, LIT=67,
               SREGIMM=74, IMM16=70, LABEL=71, IMM4=73, IMM8=76),
    'ardo4': dict(VREG=84, EXPT=80, SNUM=55, SREG=52, VCC=82, SRC=61, ATTR=48, PARAM=51, LIT=57,
                  SREGIMM=60, IMM16=56, LABEL=50, IMM4=58, IMM8=59),
}
KINDS['ardo31'] = KINDS['yd']

FEATURE_WORDS = dict(yb=2, yc=2, yd=3, ardo31=3, ardo4=5)
# (word, bit) of the row flags the disassembler reads.
FLAGS = {
    'yb': dict(carry_in=(1, 7), sdst=(1, 6), ds2=(0, 15)),
    'yc': dict(carry_in=(1, 12), sdst=(1, 11), ds2=(0, 18)),
    'yd': dict(carry_in=(2, 23), sdst=(2, 22), interp=(1, 10), ds2=(0, 29), nodata=(1, 16)),
    'ardo31': dict(carry_in=(2, 24), sdst=(2, 23), interp=(1, 11), ds2=(0, 30), nodata=(1, 17)),
    'ardo4': dict(carry_in=(4, 7), sdst=(4, 6), interp=(1, 25), opsel=(2, 11), ds2=(1, 8),
                  nodata=(2, 0), flat_data=(1, 31), ends_code=(0, 10), literal=(1, 23)),
}
# Sub-encodings with a meaning of their own in the disassembler.
SPECIAL_SUB = {
    'yb': dict(default=6, branch=11, vop2_lit_mid=12, vop2_lit_last=13, sopk_imm_first=31,
               sopk_imm_first_lit=31),
    'yc': dict(default=7, branch=12, vop2_lit_mid=13, vop2_lit_last=14, sopk_imm_first=22,
               sopk_imm_first_lit=35, reserved=34),
    'yd': dict(default=19, branch=26, vop2_lit_mid=27, vop2_lit_last=28, sopk_imm_first=36,
               sopk_imm_first_lit=37),
    'ardo4': dict(default=20, branch=31, sopk_imm_first=44, sopk_imm_first_lit=45, smem_nodata=21,
                  opsel2=46, flat=23, scratch=43, glob=24, reserved=32, reserved2=34),
}
SPECIAL_SUB['ardo31'] = SPECIAL_SUB['yd']

# Feature word and free bits that tell apart layouts sharing a sub-encoding.
DISCRIMINATOR = dict(yb=(1, list(range(16, 32))), yc=(1, list(range(16, 32))),
                     yd=(2, list(range(0, 16))), ardo31=(2, list(range(0, 16))),
                     ardo4=(3, list(range(0, 32))))

NAMED_REG_FIRST = dict(yb=106, yc=104, yd=102, ardo31=102, ardo4=102)


def named_registers(be):
    names = {102: 'flat_scratch_lo', 103: 'flat_scratch_hi', 104: 'xnack_mask_lo',
             105: 'xnack_mask_hi', 106: 'vcc_lo', 107: 'vcc_hi', 108: 'tba_lo', 109: 'tba_hi',
             110: 'tma_lo', 111: 'tma_hi', 124: 'm0', 126: 'exec_lo', 127: 'exec_hi'}
    for i in range(12):
        names[112 + i] = 'ttmp%d' % i
    return [(names[c], names[c], c) for c in sorted(names) if c >= NAMED_REG_FIRST[be]]


def inline_constants(be):
    rows = [('%d' % (c - 128), c) for c in range(128, 193)]
    rows += [('%d' % (192 - c), c) for c in range(193, 209)]
    if be == 'ardo4':
        rows += [('src_shared_base', 235), ('src_shared_limit', 236), ('src_private_base', 237),
                 ('src_private_limit', 238), ('src_pops_exiting_wave_id', 239)]
    for i, f in enumerate(['0.5', '-0.5', '1.0', '-1.0', '2.0', '-2.0', '4.0', '-4.0']):
        rows.append((f, 240 + i))
    if be != 'yb' and be != 'yc':
        rows.append(('0.15915494', 248))
    rows += [('vccz', 251), ('execz', 252), ('scc', 253), ('literal', 255)]
    return [(n, n, v) for n, v in rows]


def hwreg_names(be):
    names = ['HW_REG_MODE', 'HW_REG_STATUS', 'HW_REG_TRAPSTS', 'HW_REG_HW_ID', 'HW_REG_GPR_ALLOC',
             'HW_REG_LDS_ALLOC', 'HW_REG_IB_STS', 'HW_REG_PC_LO', 'HW_REG_PC_HI',
             'HW_REG_INST_DW0', 'HW_REG_INST_DW1', 'HW_REG_IB_DBG0', 'HW_REG_IB_DBG1',
             'HW_REG_FLUSH_IB', 'HW_REG_SH_MEM_BASES', 'HW_REG_TBA_LO', 'HW_REG_TBA_HI',
             'HW_REG_TMA_LO', 'HW_REG_TMA_HI']
    last = dict(yb=12, yc=12, yd=13, ardo31=13, ardo4=19)[be]
    return [(n.lower(), n, i + 1) for i, n in enumerate(names[:last])]


def sendmsg_names(be):
    names = {1: 'MSG_INTERRUPT', 2: 'MSG_GS', 3: 'MSG_GS_DONE', 4: 'MSG_SAVEWAVE',
             5: 'MSG_STALL_WAVE_GEN', 6: 'MSG_HALT_WAVES', 7: 'MSG_ORDERED_PS_DONE',
             8: 'MSG_EARLY_PRIM_DEALLOC', 9: 'MSG_GS_ALLOC_REQ', 10: 'MSG_GET_DOORBELL',
             15: 'MSG_SYSMSG'}
    ids = dict(yb=[1, 2, 3, 15], yc=[1, 2, 3, 15], yd=[1, 2, 3, 4, 15], ardo31=[1, 2, 3, 4, 15],
               ardo4=list(range(1, 11)) + [15])[be]
    return [(names[i].lower(), names[i], i) for i in ids]


MSG_OPS = [(n.lower(), n, i) for i, n in enumerate(['GS_OP_NOP', 'GS_OP_CUT', 'GS_OP_EMIT',
                                                     'GS_OP_EMIT_CUT'])]
DFMT = ['INVALID', '8', '16', '8_8', '32', '16_16', '10_11_11', '11_11_10', '10_10_10_2',
        '2_10_10_10', '8_8_8_8', '32_32', '16_16_16_16', '32_32_32', '32_32_32_32', 'RESERVED_15']
NFMT = ['UNORM', 'SNORM', 'USCALED', 'SSCALED', 'UINT', 'SINT', 'RESERVED_6', 'FLOAT']
DFMT_ROWS = [('dfmt_' + n.lower(), 'BUF_DATA_FORMAT_' + n, i) for i, n in enumerate(DFMT)]
NFMT_ROWS = [('nfmt_' + n.lower(), 'BUF_NUM_FORMAT_' + n, i) for i, n in enumerate(NFMT)]
SPECIAL_SCALAR = {
    'ardo4': [('vcc', 'vcc', 106), ('exec', 'exec', 126), ('flat_scratch', 'flat_scratch', 102)],
}
for _be in ('yb', 'yc', 'yd', 'ardo31'):
    SPECIAL_SCALAR[_be] = [('vcc', 'vcc', 106), ('tba', 'tba', 110), ('tma', 'tma', 108),
                           ('exec', 'exec', 126)]


# --- operand layouts from the samples -------------------------------------
MODIFIER_WORDS = ('gds', 'offen', 'lds', 'idxen', 'glc', 'slc', 'tfe')


class Token:
    def __init__(self, cls, count=1, base=0):
        self.cls, self.count, self.base = cls, count, base


def tokenize(encoding, text):
    text = re.sub(r'hwreg\([^)]*\)', 'HWREG', text)
    text = re.sub(r'sendmsg\([^)]*\)', 'SENDMSG', text)
    if 'vmcnt(' in text:
        text = 'WAIT'
    if encoding == 'EXP':
        text = text.replace(' ', ', ', 1)
    tokens = []
    if not text.strip():
        return tokens
    for piece in text.split(', '):
        word = piece.split(' ')[0]
        if word in MODIFIER_WORDS or re.match(r'[a-z_]+:', word):
            continue
        tokens.append(classify(word))
    return tokens


def classify(word):
    m = re.fullmatch(r'([vs])(\d+)', word)
    if m:
        return Token(m.group(1).upper(), 1, int(m.group(2)))
    m = re.fullmatch(r'([vs])\[(\d+):(\d+)\]', word)
    if m:
        a, b = int(m.group(2)), int(m.group(3))
        return Token(m.group(1).upper(), b - a + 1, a)
    if word == 'vcc':
        return Token('VCC', 2, 106)
    if re.fullmatch(r'attr\d+\.[xyzw]', word):
        return Token('ATTR')
    if re.fullmatch(r'p\d+', word):
        return Token('PARAM')
    if re.fullmatch(r'mrt\d+|pos\d+|param\d+|mrtz|null', word):
        return Token('EXPT')
    if word in ('HWREG', 'SENDMSG', 'WAIT'):
        return Token('IMM16')
    if word.startswith('gpr_idx('):
        return Token('GPRIDX')
    if word == 'off':
        return Token('OFF')
    if re.fullmatch(r'-?(0x[0-9a-fA-F]+|\d+)', word):
        return Token('NUM')
    raise ValueError('unreadable operand ' + word)


def starts_at_zero(tok, cls):
    return tok is not None and tok.cls == cls and tok.base == 0


BRANCH_NAMES = re.compile(r's_branch$|s_cbranch_(scc|vcc|exec|cdbg)|s_cbranch_i_fork$|s_call_b64$')


def layout_for(be, enc, name, toks, words):
    """Returns (dst count, [(class, count)], tag)."""
    first = toks[0] if toks else None
    tag = None
    slots = []
    ndst = 0
    if enc in ('SOP1', 'SOP2'):
        ndst = 1 if starts_at_zero(first, 'S') else 0
        slots = [('SREG' if i < ndst else 'SRC', t.count) for i, t in enumerate(toks)]
    elif enc == 'SOPC':
        slots = [('IMM8' if t.cls == 'GPRIDX' else 'SRC', t.count) for t in toks]
    elif enc == 'SOPK':
        imm_first = first is not None and first.cls == 'IMM16'
        branch = bool(BRANCH_NAMES.match(name))
        for i, t in enumerate(toks):
            if t.cls == 'S':
                slots.append(('SREG', t.count))
            elif t.cls == 'IMM16':
                slots.append(('IMM16', 1))
            elif branch:
                slots.append(('LABEL', 1))
            elif imm_first and i == 1:
                slots.append(('LIT', 1))
            else:
                slots.append(('IMM16', 1))
        ndst = 1 if (first is not None and first.cls == 'S') else 0
        if imm_first:
            tag = 'sopk_imm_first_lit' if len(words) > 1 else 'sopk_imm_first'
        elif branch:
            tag = 'branch'
    elif enc == 'SOPP':
        if toks:
            branch = bool(BRANCH_NAMES.match(name))
            slots = [('LABEL' if branch else 'IMM16', 1)]
            if branch:
                tag = 'branch'
    elif enc in ('SMRD', 'SMEM'):
        if be == 'ardo4' and len(toks) == 2 and toks[0].cls == 'S' and toks[1].cls == 'NUM':
            tag = 'smem_nodata'
            slots = [('SREG', toks[0].count), ('SREGIMM', 1)]
        else:
            ndst = 1 if toks else 0
            for i, t in enumerate(toks):
                if t.cls == 'S':
                    slots.append(('SREG', t.count))
                elif i == 0:
                    slots.append(('IMM8', 1))
                else:
                    slots.append(('SREGIMM', 1))
    elif enc in ('VOP1', 'VOP2', 'VOPC'):
        if enc == 'VOPC':
            ndst = 1
        elif toks:
            ndst = 2 if len(toks) > 1 and toks[1].cls == 'VCC' else 1
        for i, t in enumerate(toks):
            if t.cls == 'VCC':
                slots.append(('VCC', 2))
            elif i < ndst:
                slots.append(('VREG' if t.cls == 'V' else 'SREG', t.count))
            elif i == ndst:
                slots.append(('SRC', t.count))
            elif t.cls == 'NUM':
                slots.append(('LIT', 1))
                if enc == 'VOP2' and be != 'ardo4':
                    tag = 'vop2_lit_mid' if i == ndst + 1 else 'vop2_lit_last'
            else:
                slots.append(('VREG' if t.cls == 'V' else 'SREG', t.count))
    elif enc in ('VOP3', 'VOP3P'):
        if toks:
            ndst = 2 if (len(toks) > 2 and toks[0].cls == 'V' and toks[1].cls == 'S'
                         and toks[1].count == 2) else 1
        for i, t in enumerate(toks):
            if i < ndst:
                slots.append(('VREG' if t.cls == 'V' else 'SREG', t.count))
            elif t.cls == 'ATTR':
                slots.append(('ATTR', 1))
            elif t.cls == 'PARAM':
                slots.append(('PARAM', 1))
            else:
                slots.append(('SRC', t.count))
        if enc == 'VOP3P' and len(toks) == 3:
            tag = 'opsel2'
    elif enc == 'VINTRP':
        ndst = 1
        slots = [('VREG', 1), ('PARAM' if toks[1].cls == 'PARAM' else 'VREG', 1), ('ATTR', 1)]
    elif enc == 'DS':
        ndst = 1 if starts_at_zero(first, 'V') else 0
        slots = [('VREG', t.count) for t in toks]
    elif enc in ('MUBUF', 'MTBUF'):
        ndst = 1 if 'load' in name else 0
        for t in toks:
            if t.cls == 'V':
                slots.append(('VREG', t.count))
            elif t.cls == 'S' and t.count > 1:
                slots.append(('SREG', t.count))
            else:
                slots.append(('SRC', t.count))
        if slots and slots[0][0] == 'SREG':
            ndst = 0
    elif enc == 'MIMG':
        ndst = 1
        slots = [('VREG' if t.cls == 'V' else 'SREG', t.count) for t in toks]
    elif enc == 'EXP':
        ndst = 1
        slots = [('EXPT', 1)] + [('VREG', 1) for _ in toks[1:]]
    elif enc in ('FLAT', 'GLOBAL', 'SCRATCH'):
        ndst = 1 if starts_at_zero(first, 'V') else 0
        for t in toks:
            if t.cls == 'OFF':
                slots.append(('SREG', 2 if enc == 'GLOBAL' else 1))
            else:
                slots.append(('VREG', t.count))
        if be == 'ardo4':
            tag = {'FLAT': 'flat', 'GLOBAL': 'glob', 'SCRATCH': 'scratch'}[enc]
    else:
        raise ValueError(enc)
    return ndst, slots, tag


def vop3_form_opcode(be, enc, op):
    old = be in ('yb', 'yc')
    if enc == 'VOPC':
        return op
    if enc == 'VOP2':
        return 256 + op
    if enc == 'VOP1':
        return (384 if old else 320) + op
    if enc == 'VINTRP' and not old:
        return 624 + op
    return None


def strip_suffix(m):
    for s in ('_e32', '_e64'):
        if m.endswith(s):
            return m[:-len(s)]
    return m


def read_tsv(path):
    rows = []
    with open(path) as f:
        next(f)
        for line in f:
            enc, op, mnem, operands, words = line.rstrip('\n').split('\t')
            rows.append(dict(enc=enc, op=int(op), mnem=mnem, operands=operands,
                             words=[int(w, 16) for w in words.split()]))
    return rows


def generate(be, tsv, out_path):
    ids = ENC_IDS[be]
    kinds = KINDS[be]
    flags = FLAGS[be]
    special = SPECIAL_SUB[be]
    nfw = FEATURE_WORDS[be]
    rows = read_tsv(tsv)
    vop3 = {r['op']: r for r in rows if r['enc'] == 'VOP3'}
    used_vop3 = set()
    insts = []
    for r in rows:
        if r['enc'] == 'VOP3':
            continue
        insts.append(r)
        f3 = vop3_form_opcode(be, r['enc'], r['op'])
        r['vop3'] = None
        if f3 is not None and f3 in vop3:
            r['vop3'] = vop3[f3]
            used_vop3.add(f3)
    for op, r in sorted(vop3.items()):
        if op not in used_vop3:
            r['vop3'] = None
            insts.append(r)
    insts.sort(key=lambda r: (ids.get(r['enc'], ids.get('FLAT')), r['enc'], r['op']))

    # Layout classes.
    classes = {}   # key -> dict(enc_id, layouts, tag, rows)
    for r in insts:
        enc = r['enc']
        toks = tokenize(enc, r['operands'])
        ndst, slots, tag = layout_for(be, enc, strip_suffix(r['mnem']), toks, r['words'])
        r['feat'] = [0] * 5
        v3 = None
        if r['vop3'] is not None:
            t3 = tokenize('VOP3', r['vop3']['operands'])
            v3 = layout_for(be, 'VOP3', strip_suffix(r['vop3']['mnem']), t3, r['vop3']['words'])[:2]
            v3 = (v3[0], tuple(v3[1]))
        mine = (ndst, tuple(slots))
        r['layout'], r['layout3'] = mine, v3
        enc_id = ids['FLAT'] if enc in ('GLOBAL', 'SCRATCH') else ids[enc]
        r['enc_id'] = enc_id
        key = (enc_id, mine, v3, tag)
        r['class_key'] = key
        classes.setdefault(key, []).append(r)
        set_flags(be, r, mine, v3, flags)

    # Sub-encoding numbers.
    reserved = set(special.values())
    next_free = [1]

    def fresh():
        while next_free[0] in reserved:
            next_free[0] += 1
        n = next_free[0]
        next_free[0] += 1
        return n

    per_enc = {}
    for key, members in classes.items():
        per_enc.setdefault(key[0], []).append((len(members), key))
    sub_of = {}
    for enc_id, lst in sorted(per_enc.items()):
        lst.sort(key=lambda x: (-x[0], str(x[1])))
        default_taken = False
        for _, key in lst:
            tag = key[3]
            if tag is not None:
                sub_of[key] = special[tag]
            elif not default_taken:
                sub_of[key] = special['default']
                default_taken = True
            else:
                sub_of[key] = fresh()
    # Layouts that must share a sub-encoding are told apart by a feature bit
    # of the row; a row without such a bit gets the group's most common layout.
    groups = {}
    for key, sub in sub_of.items():
        groups.setdefault((key[0], sub), []).append(key)
    disc_word, disc_bits = DISCRIMINATOR[be]
    disc_of = {}
    fallback = {}
    used_bits = {}
    for gkey, keys in sorted(groups.items()):
        if len(keys) < 2:
            continue
        keys.sort(key=lambda k: (-len(classes[k]), str(k)))
        fallback[gkey] = keys[0]
        for k in keys:
            n = used_bits.get(disc_word, 0)
            if n >= len(disc_bits):
                raise SystemExit('%s: out of layout bits' % be)
            disc_of[k] = 1 << disc_bits[n]
            used_bits[disc_word] = n + 1

    # Operand-information rows.
    opinfo = []
    vop3_id = ids['VOP3']

    def add_info(enc_id, lookup, sub, req, layout):
        opinfo.append((enc_id, lookup, sub, req, layout))

    for key, members in sorted(classes.items(), key=lambda kv: (kv[0][0], sub_of[kv[0]])):
        enc_id, mine, v3, tag = key
        sub = sub_of[key]
        req = [0] * 5
        if key in disc_of:
            req[disc_word] = disc_of[key]
        for r in members:
            r['sub'] = sub
            for w in range(5):
                r['feat'][w] |= req[w]
        add_info(enc_id, enc_id, sub, req, mine)
        if v3 is not None and enc_id != vop3_id:
            add_info(vop3_id, enc_id, sub, req, v3)
    for (enc_id, sub), key in sorted(fallback.items()):
        add_info(enc_id, enc_id, sub, [0] * 5, key[1])
        if key[2] is not None and enc_id != vop3_id:
            add_info(vop3_id, enc_id, sub, [0] * 5, key[2])

    # Emit.
    out = []
    w = out.append
    w('// Generated by zr4_gen_tables.py from %s; do not edit.' % os.path.basename(tsv))
    w('#include "zr4/zr4_tables.h"')
    w('')
    w('namespace {')
    w('')
    w('const zr4_opcode_info opcodes[] = {')
    for r in insts:
        name = strip_suffix(r['mnem'])
        second = r['mnem'] if r['enc'] != 'VOP3' else name
        feats = ', '.join('0x%08xu' % v for v in r['feat'])
        w('  {%s, %s, %d, %d, %d, {%s}, %d},' % (c_bytes(name), c_bytes(second), r['enc_id'],
                                               r['sub'], r['op'], feats, data_size(r)))
    w('};')
    w('')
    w('const zr4_operand_info operand_infos[] = {')
    for enc_id, lookup, sub, req, (ndst, slots) in opinfo:
        slot_txt = ', '.join('{%d, %d, 0}' % (kinds[k], c) for k, c in slots)
        w('  {%d, %d, %d, {%s}, %d, %d, {%s}},' % (enc_id, lookup, sub,
                                                 ', '.join('0x%08xu' % v for v in req),
                                                 ndst, len(slots) - ndst, slot_txt))
    w('};')
    w('')
    tables = [('named_registers', named_registers(be)), ('inline_constants', inline_constants(be)),
              ('source_254', [('lds_direct', 'lds_direct', 254)]),
              ('hwreg_names', hwreg_names(be)), ('sendmsg_names', sendmsg_names(be)),
              ('msg_op_names', MSG_OPS), ('data_formats', DFMT_ROWS), ('number_formats', NFMT_ROWS),
              ('special_scalars', SPECIAL_SCALAR[be])]
    for tname, trows in tables:
        w('const zr4_name_row %s[] = {' % tname)
        for first, second, value in trows:
            w('  {%s, %s, %d},' % (c_bytes(first), c_bytes(second), value))
        w('};')
        w('')
    w('const zr4_encoding encodings[] = {')
    old = be in ('yb', 'yc')
    for name, match, mask, size in ENCODING_ROWS:
        if name not in ids:
            continue
        if name == 'VINTRP':
            match = 0xC8000000 if old else 0xD4000000
        if name == 'EXP':
            match = 0xF8000000 if old else 0xC4000000
        stored = ('(const unsigned char*)"%s"' % name) if old else c_bytes(name)
        w('  {%s, %d, 0x%08xu, 0x%08xu, %d},' % (stored, ids[name], match, mask, size))
    w('};')
    w('')
    w('}  // namespace')
    w('')
    w('extern const zr4_backend_tables zr4_tables_%s = {' % be)
    w('  "%s", %d, %s,' % (be.upper(), nfw, 'false' if old else 'true'))
    w('  opcodes, sizeof(opcodes) / sizeof(opcodes[0]),')
    w('  operand_infos, sizeof(operand_infos) / sizeof(operand_infos[0]),')
    for tname, _ in tables:
        w('  {%s, sizeof(%s) / sizeof(%s[0])},' % (tname, tname, tname))
    w('  encodings, sizeof(encodings) / sizeof(encodings[0]),')
    w('};')
    write_in_namespace(out_path, out)


def set_flags(be, r, mine, v3, flags):
    def setf(flag):
        if flag in flags:
            word, bit = flags[flag]
            r['feat'][word] |= 1 << bit
    enc = r['enc']
    name = strip_suffix(r['mnem'])
    ndst, slots = mine
    if enc == 'VOP2' and len(slots) > ndst + 2 and slots[ndst + 2][0] == 'VCC':
        setf('carry_in')
    if enc == 'VOP2' and len(r['words']) > 1:
        setf('literal')
    layout3 = v3 if v3 is not None else (mine if enc == 'VOP3' else None)
    if layout3 is not None:
        if layout3[0] == 2:
            setf('sdst')
        if any(k == 'ATTR' for k, _ in layout3[1]):
            setf('interp')
        if be == 'ardo4' and re.search(r'(f16|i16|u16|b16)', name):
            setf('opsel')
    if enc == 'DS' and re.search(r'(read|write|wrxchg)2(st64)?_', name):
        setf('ds2')
    if enc == 'MUBUF' and not any(k == 'VREG' for k, _ in slots):
        setf('nodata')
    if enc in ('GLOBAL', 'SCRATCH', 'FLAT') and sum(1 for k, _ in slots[ndst:] if k == 'VREG') >= 2:
        setf('flat_data')
    if enc in ('SOP1', 'SOP2', 'SOPP', 'SOPK') and re.match(
            r's_endpgm|s_branch$|s_setpc_b64$|s_swappc_b64$|s_rfe_b64$|s_rfe_restore_b64$', name):
        setf('ends_code')


def data_size(r):
    ndst, slots = r['layout']
    enc = r['enc']
    if enc in ('MUBUF', 'MTBUF') and slots and slots[0][0] == 'VREG':
        return slots[0][1]
    if enc in ('FLAT', 'GLOBAL', 'SCRATCH', 'DS', 'SMRD', 'SMEM', 'MIMG') and ndst and slots:
        return slots[0][1]
    return 1


def write_in_namespace(out_path, out):
    # Everything after the include line lives in the compiler's namespace.
    body = out[2:]
    while body and body[0] == '':
        body.pop(0)
    lines = out[:2] + ['', 'namespace sc {', ''] + body + ['', '}  // namespace sc']
    with open(out_path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def generate_common(out_path):
    out = ['// Generated by zr4_gen_tables.py; do not edit.', '#include "zr4/zr4_tables.h"', '']
    out.append('extern const unsigned char zr4_name_permutation[255] = {')
    for i in range(0, 255, 16):
        out.append('  ' + ', '.join('%d' % v for v in PERM[i:i + 16]) + ',')
    out.append('};')
    out.append('extern const unsigned zr4_name_row_step = %d;' % ROW_STEP)
    out.append('extern const unsigned zr4_name_row_offset = %d;' % ROW_OFFSET)
    out.append('')
    out.append('extern const unsigned char* const zr4_asic_names[5] = {')
    for n in ('YB', 'YC', 'YD', 'ARDO31', 'ARDO4'):
        out.append('  %s,' % c_bytes(n))
    out.append('};')
    out.append('extern const unsigned char* const zr4_fallback_name = %s;' % c_bytes('unknown'))
    write_in_namespace(out_path, out)


def main():
    isa_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for be in ('yb', 'yc', 'yd', 'ardo31', 'ardo4'):
        generate(be, os.path.join(isa_dir, be + '.tsv'), os.path.join(out_dir, 'zr4_tables_%s.cpp' % be))
    generate_common(os.path.join(out_dir, 'zr4_tables_common.cpp'))


if __name__ == '__main__':
    main()
