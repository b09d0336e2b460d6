#include "hostapp/exchange/output.h"

#include "platform/text/gbk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace gbk::literals;

namespace exchange {

std::string systemError(const std::string& whatUtf8, const std::string& path) {
    return gbk::fromUtf8(whatUtf8) + gbk::fromQString(QString::fromLocal8Bit(path.c_str())) + "："_gbk +
           gbk::fromQString(QString::fromLocal8Bit(std::strerror(errno)));
}

Output::Output(const std::string& path) : path_(path), file_(QString::fromLocal8Bit(path.c_str())) {
    // Never straight into the target, not even where no file can be made
    // beside it: a failure must leave the old file as it was.
    file_.setDirectWriteFallback(false);
    opened_ = file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (opened_) bytes.reserve(kPiece + kPiece / 4);
}

bool Output::flush() {
    if (!opened_) return false;
    const char* data = bytes.data();
    long long left = static_cast<long long>(bytes.size());
    while (ok_ && left > 0) {
        const qint64 n = file_.write(data, left);
        if (n <= 0) {
            ok_ = false;
            break;
        }
        data += n;
        left -= n;
    }
    // Starts this piece on its way to the disk while the next is put
    // together; only a hint: the flush before the rename is what counts.
    if (ok_ && file_.handle() >= 0)
        ::sync_file_range(file_.handle(), written_, static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
    written_ += static_cast<long long>(bytes.size());
    bytes.clear();
    return ok_;
}

bool Output::commit() {
    if (!opened_) return false;
    if (!flush()) {
        file_.cancelWriting();
        file_.commit();  // discards the temporary file
        return false;
    }
    // QSaveFile::commit flushes the file to the disk too, but goes on when
    // that fails: the file is flushed here first, and a failure keeps it out.
    if (::fdatasync(file_.handle()) != 0) {
        syncError_ = errno;
        file_.cancelWriting();
        file_.commit();
        return false;
    }
    return file_.commit();
}

std::string Output::error() const {
    if (syncError_ != 0) {
        errno = syncError_;
        return systemError("无法写入文件 ", path_);
    }
    return gbk::fromUtf8("无法写入文件 ") + gbk::fromQString(QString::fromLocal8Bit(path_.c_str())) + "："_gbk +
           gbk::fromQString(file_.errorString());
}

}  // namespace exchange
