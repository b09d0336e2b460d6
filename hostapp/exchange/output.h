#pragma once
// The output every text format (CSV, iCalendar) is written through: the
// file's bytes put together in one buffer and written out in large pieces to
// a QSaveFile, which writes beside the target (an unnamed temporary file where
// the system has them), flushes it to the disk, gives it the mode of the file
// it replaces (or the usual one for a new file) and renames it over the
// target only when it is complete. A file not committed leaves no trace and
// an existing file as it was.
#include <QSaveFile>

#include <string>

namespace exchange {

// "<what><path>：<the system's reason for errno>", GBK.
std::string systemError(const std::string& whatUtf8, const std::string& path);

class Output {
public:
    // `path` in the local 8-bit encoding.
    explicit Output(const std::string& path);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Whether the file could be begun; when not, error() says why.
    bool opened() const { return opened_; }

    // The buffer the writer appends to.
    std::string bytes;

    // After each row: writes the buffer out once it has grown large enough.
    bool spill() { return bytes.size() < kPiece || flush(); }
    // Writes what the buffer holds.
    bool flush();
    // Writes the rest and puts the whole file in place; false (and the file
    // not written) on any failure so far.
    bool commit();

    // Why the file could not be written (GBK): "无法写入文件 <path>：<why>".
    std::string error() const;

private:
    static constexpr std::size_t kPiece = 1u << 18;
    std::string path_;
    QSaveFile file_;
    bool opened_ = false;
    bool ok_ = true;
    long long written_ = 0;
    int syncError_ = 0;  // errno of a failed flush to the disk
};

}  // namespace exchange
