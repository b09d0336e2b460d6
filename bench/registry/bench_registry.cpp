// The settings store on real files in a scratch config folder: one read of a
// hive of N values in one key, one read of a hive of N keys, and S saves of one
// key that each add a value, each against its floor in the same run: the same
// bytes read from the file (a read), or read and written back through a
// temporary file, fsync and rename (a save), with no parsing.
#include "platform/registry/registry.h"
#include "platform/text/gbk.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string readAll(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, std::size_t(n));
    ::close(fd);
    return bytes;
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) std::exit(1);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::exit(1);
        done += std::size_t(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) std::exit(1);
}

void report(const char* what, double module, double floor) {
    std::printf("%s: store %.1f ms, floor %.1f ms, ratio %.2f\n", what, module * 1000, floor * 1000, module / floor);
}

}  // namespace

int main(int argc, char** argv) {
    const int values = argc > 1 ? std::atoi(argv[1]) : 35000;
    const int saves = argc > 2 ? std::atoi(argv[2]) : 1600;
    const int rounds = 5;
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    ::mkdir((config.path().toStdString() + "/oa-host").c_str(), 0700);
    const std::string hive = registry::hivePath();
    const std::string key = gbk::fromUtf8("software\\打印设置");

    std::printf("settings store, best of %d rounds, store and floor alternating\n", rounds);
    // Two sizes, 1:8, show the growth: linear when the store's time grows as the floor's.
    for (const int n : {values / 8, values}) {
        // Names differ in case from the names looked up, so that every lookup folds.
        std::string manyValues = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n";
        for (int i = 0; i < n; ++i) manyValues += "\"Value" + std::to_string(i) + "\"=dword:00000001\n";
        manyValues += "\n";
        std::string manyKeys = "Windows Registry Editor Version 5.00\n\n";
        for (int i = 0; i < n; ++i)
            manyKeys += "[HKEY_CURRENT_USER\\Software\\Key" + std::to_string(i) + "]\n\"ID\"=dword:00000001\n\n";

        struct Read {
            const char* what;
            const std::string* bytes;
            std::string key, name;
        };
        const Read reads[] = {
            {"one read of a hive of values in one key", &manyValues, key, "VALUE" + std::to_string(n - 1)},
            {"one read of a hive of keys", &manyKeys, "SOFTWARE\\KEY" + std::to_string(n - 1), "id"},
        };
        for (const Read& r : reads) {
            writeAll(hive, *r.bytes);
            double store = 1e9, floor = 1e9;
            for (int round = 0; round < rounds; ++round) {
                store = std::min(store, seconds([&] {
                    if (registry::readInteger(r.key, r.name) != 1) std::exit(2);
                }));
                floor = std::min(floor, seconds([&] {
                    if (readAll(hive).size() != r.bytes->size()) std::exit(2);
                }));
            }
            char label[96];
            std::snprintf(label, sizeof label, "%s, %d (%zu KB)", r.what, n, r.bytes->size() / 1024);
            report(label, store, floor);
        }
    }

    // Saves: each adds one value to the same key, so the key grows to S values.
    // The floor does each save's file I/O: read the file, write it back.
    ::unlink(hive.c_str());
    const double store = seconds([&] {
        for (int i = 0; i < saves; ++i)
            if (!registry::write(key, {{"Saved" + std::to_string(i), i}})) std::exit(3);
    });
    const std::string last = readAll(hive);
    const double floor = seconds([&] {
        for (int i = 0; i < saves; ++i) writeAll(hive, readAll(hive));
    });
    if (readAll(hive) != last || registry::readInteger(key, "saved" + std::to_string(saves - 1)) != saves - 1) return 4;
    char label[96];
    std::snprintf(label, sizeof label, "%d saves of one key (%zu KB at the end)", saves, last.size() / 1024);
    report(label, store, floor);
    return 0;
}
