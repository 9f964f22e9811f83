/*
 * Lays out LHA archives byte by byte, with a level 0, 1 or 2 header before each member's data and
 * a zero byte at the end. LzhHeader picks the layout from the member's level. Levels 1 and 2 build
 * their extended headers first, because Chain needs all their sizes before it can link them and
 * give the base header the size of the first. Numbers go through Put16 and Put32, low byte first.
 */
#include "support/lzh_writer.h"

namespace quire::testing {

namespace {

void Put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first and bits above 32 are dropped: 0x12345678 is stored as 78 56 34 12.
void Put32(std::string& out, std::uint64_t value) {
    Put16(out, static_cast<unsigned>(value & 0xFFFF));
    Put16(out, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

constexpr unsigned kDosTime = 0x6000;  // 12:00:00
constexpr unsigned kDosDate = 0x2B98;  // 1 Dec 2001
constexpr std::uint32_t kUnixTime = 1007208000;

// The size the header gives for the member's data, stored and original alike (-lh0-).
std::uint32_t DeclaredSize(const LzhMember& m) {
    // Only an unset declared_size falls back to the data's size; an explicit 0 is written as 0.
    return static_cast<std::uint32_t>(m.declared_size.value_or(m.data.size()));
}

// One extended header: its type, its data, and the size field of the one after it (0: none).
std::string Extended(unsigned char type, const std::string& data) {
    // The result is three bytes longer than its data: one for the type, two for the link.
    std::string out(1, static_cast<char>(type));
    out += data;
    Put16(out, 0);  // set by Chain
    return out;
}

// Links extended headers: each one's last two bytes give the size of the next. Returns the
// size of the first, for the field before them.
unsigned Chain(std::vector<std::string>& headers) {
    // With headers of 5 and 8 bytes, the first ends in 8, the second in 0, which ends the chain,
    // and 5 is returned.
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const unsigned next = i + 1 < headers.size() ? static_cast<unsigned>(headers[i + 1].size()) : 0;
        std::string& h = headers[i];
        h[h.size() - 2] = static_cast<char>(next & 0xFF);
        h[h.size() - 1] = static_cast<char>(next >> 8);
    }
    return headers.empty() ? 0 : static_cast<unsigned>(headers[0].size());
}

// Directory parts are stored with 0xFF between them, and after the last.
std::string StoredDirectory(const std::string& directory) {
    std::string out;
    for (char c : directory) {
        out += c == '/' ? '\xFF' : c;
    }
    // "docs/old" becomes docs FF old FF. A directory that already ends in '/' gets no second
    // separator, and an empty one stays empty.
    if (!out.empty() && out.back() != '\xFF') {
        out += '\xFF';
    }
    return out;
}

std::string Level0(const LzhMember& m) {
    std::string body = m.method;
    Put32(body, DeclaredSize(m));
    Put32(body, DeclaredSize(m));
    Put16(body, kDosTime);
    Put16(body, kDosDate);
    body += '\x20';  // archive attribute
    body += '\x00';  // level
    // The name's length and the whole body's size are kept in one byte each. With a five-character
    // method the body is 22 bytes plus the name, so a name can have at most 233 characters.
    body += static_cast<char>(m.name.size());
    body += m.name;
    Put16(body, LzhCrc(m.data));
    unsigned sum = 0;
    for (char c : body) {
        sum += static_cast<unsigned char>(c);
    }
    // The size byte counts neither itself nor the checksum, and the checksum is the sum of the
    // body's bytes modulo 256.
    return std::string(1, static_cast<char>(body.size())) + static_cast<char>(sum & 0xFF) + body;
}

std::string Level1(const LzhMember& m) {
    std::vector<std::string> extended;
    if (!m.directory.empty()) {
        extended.push_back(Extended(0x02, StoredDirectory(m.directory)));
    }
    const unsigned first = Chain(extended);
    std::size_t extended_size = 0;
    for (const std::string& e : extended) {
        extended_size += e.size();
    }
    std::string body = m.method;
    // At this level the first size takes in the extended headers, so that a reader can skip to the
    // next member. The directory "docs" makes one of 8 bytes, so 100 bytes of data are given as
    // 108 here and as 100 in the field after it.
    Put32(body, DeclaredSize(m) + extended_size);  // what follows the base header
    Put32(body, DeclaredSize(m));
    Put16(body, kDosTime);
    Put16(body, kDosDate);
    body += '\x20';
    body += '\x01';
    body += static_cast<char>(m.name.size());
    body += m.name;
    Put16(body, LzhCrc(m.data));
    body += 'U';
    Put16(body, first);
    // The checksum covers the base header only; the extended headers are added after it is worked
    // out.
    unsigned sum = 0;
    for (char c : body) {
        sum += static_cast<unsigned char>(c);
    }
    std::string out = std::string(1, static_cast<char>(body.size())) + static_cast<char>(sum & 0xFF) + body;
    for (const std::string& e : extended) {
        out += e;
    }
    return out;
}

std::string Level2(const LzhMember& m) {
    std::vector<std::string> extended;
    // This one has to come first, as crc_at below counts on its place directly after the base
    // header.
    extended.push_back(Extended(0x00, std::string(2, '\0')));  // header CRC, set below
    std::string name = m.name;
    if (!m.link_target.empty()) {
        name += "|" + m.link_target;
    }
    extended.push_back(Extended(0x01, name));
    if (!m.directory.empty()) {
        extended.push_back(Extended(0x02, StoredDirectory(m.directory)));
    }
    if (m.unix_mode != 0) {
        std::string mode;
        Put16(mode, m.unix_mode);
        extended.push_back(Extended(0x50, mode));
    }
    const unsigned first = Chain(extended);
    std::string base;
    base += m.method;
    Put32(base, DeclaredSize(m));
    Put32(base, DeclaredSize(m));
    Put32(base, kUnixTime);
    base += '\x20';
    base += '\x02';
    Put16(base, LzhCrc(m.data));
    base += 'U';
    Put16(base, first);
    std::string header;
    // Reserving the field now makes header.size() count it too, as the total must.
    Put16(header, 0);  // total size, set below
    header += base;
    // The extra 1 steps over the type byte: with a five-character method the fields so far take 26
    // bytes, so the CRC is at offset 27.
    const std::size_t crc_at = header.size() + 1;  // in the first extended header
    for (const std::string& e : extended) {
        header += e;
    }
    header[0] = static_cast<char>(header.size() & 0xFF);
    header[1] = static_cast<char>(header.size() >> 8);
    // The CRC is taken with the total size already in place and its own two bytes still zero;
    // another order would give another value.
    const unsigned crc = LzhCrc(header);
    header[crc_at] = static_cast<char>(crc & 0xFF);
    header[crc_at + 1] = static_cast<char>(crc >> 8);
    return header;
}

}  // namespace

std::uint16_t LzhCrc(const std::string& bytes) {
    unsigned crc = 0;
    for (char c : bytes) {
        // The cast keeps a byte above 0x7F from being sign-extended into the CRC's higher bits.
        // Empty input gives 0, and the single byte 0x01 gives 0xC0C1.
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

std::string LzhHeader(const LzhMember& member) {
    switch (member.level) {
        case 1:
            return Level1(member);
        case 2:
            return Level2(member);
        // Any level other than 1 or 2 is written as level 0.
        default:
            return Level0(member);
    }
}

std::string LzhArchive(const std::vector<LzhMember>& members) {
    std::string out;
    for (const LzhMember& m : members) {
        out += LzhHeader(m);
        out += m.data;
    }
    // The zero stands where the next header would begin; without members the archive is this byte
    // alone.
    out += '\0';
    return out;
}

}  // namespace quire::testing
