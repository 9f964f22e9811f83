#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

#include <lhasa.h>

#include "platform/unique_fd.h"

namespace quire {

// An LHarc archive open for liblhasa, its bytes read through a buffer of their own (liblhasa's
// decoders ask for one byte at a time), noting whether the archive ended inside something
// still to be read. Folders come as liblhasa gives them, with the fake entries it adds after
// them (CurrentIsFake).
class LzhArchiveReader {
  public:
    // The archive open on fd, read from where fd stands; not open when fd is no regular file.
    explicit LzhArchiveReader(UniqueFd fd);
    ~LzhArchiveReader();
    LzhArchiveReader(const LzhArchiveReader&) = delete;
    LzhArchiveReader& operator=(const LzhArchiveReader&) = delete;

    bool IsOpen() const { return reader_ != nullptr; }
    LHAFileHeader* Next() { return lha_reader_next_file(reader_); }
    std::size_t Read(void* buf, std::size_t size) { return lha_reader_read(reader_, buf, size); }
    bool CurrentIsFake() { return lha_reader_current_is_fake(reader_) != 0; }
    // Whether the archive ended inside a header, or inside the data of a member passed over.
    bool Truncated() const;

    class Bytes;

  private:
    std::unique_ptr<Bytes> bytes_;
    LHAInputStream* stream_ = nullptr;
    LHAReader* reader_ = nullptr;
};

// A member that holds a plain file's data: not a folder or a link (both stored with the
// folder method), nor, where Unix permissions are given, any other kind of file.
bool IsRegularLzhFile(const LHAFileHeader& header);

}  // namespace quire
