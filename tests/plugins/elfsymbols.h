#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <elf.h>

#include <cstring>

// A symbol of an ELF file's symbol table.
struct ElfSymbol
{
    QByteArray name;
    quint64 value = 0;    // the address relative to the load base
    bool defined = false; // false: the file takes it from elsewhere
    bool global = false;  // global or weak binding
};

// The symbols of a 64-bit ELF file: its dynamic symbol table (what it exports and imports) or its
// full symbol table (hidden and local symbols too; empty when the file is stripped).
inline QList<ElfSymbol> elfSymbols(const QString &path, bool dynamic)
{
    QList<ElfSymbol> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    const auto fits = [&bytes](quint64 offset, quint64 size) {
        return offset <= quint64(bytes.size()) && size <= quint64(bytes.size()) - offset;
    };
    Elf64_Ehdr header;
    if (!fits(0, sizeof header))
        return out;
    std::memcpy(&header, bytes.constData(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof(Elf64_Shdr) || !fits(header.e_shoff, quint64(header.e_shnum) * sizeof(Elf64_Shdr)))
        return out;
    const auto section = [&](int i) {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.constData() + header.e_shoff + quint64(i) * sizeof s, sizeof s);
        return s;
    };
    const Elf64_Word wanted = dynamic ? SHT_DYNSYM : SHT_SYMTAB;
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr table = section(i);
        if (table.sh_type != wanted || table.sh_link >= header.e_shnum || !fits(table.sh_offset, table.sh_size))
            continue;
        const Elf64_Shdr names = section(int(table.sh_link));
        if (!fits(names.sh_offset, names.sh_size))
            continue;
        for (quint64 at = table.sh_offset; at + sizeof(Elf64_Sym) <= table.sh_offset + table.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, bytes.constData() + at, sizeof sym);
            if (sym.st_name >= names.sh_size)
                continue;
            const char *name = bytes.constData() + names.sh_offset + sym.st_name;
            const int bind = ELF64_ST_BIND(sym.st_info);
            out.append({QByteArray(name, int(qstrnlen(name, uint(names.sh_size - sym.st_name)))), sym.st_value,
                        sym.st_shndx != SHN_UNDEF, bind == STB_GLOBAL || bind == STB_WEAK});
        }
    }
    return out;
}
