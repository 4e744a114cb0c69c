#include "platform/binary_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "model_file.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::FakeSystemCalls;
using test::TestFolder;

using test::ModelFile;

class BinaryFileModel : public ::testing::TestWithParam<std::size_t> {};

// Random mixes of every call (writes, runs, spans, seeks back and forth,
// one-byte steps, skips, reads), on a file being written and then on the same
// file read back, must match the model byte for byte whatever the buffer
// size: tiny buffers make every boundary case happen, and spans longer than the
// window make it grow.
TEST_P(BinaryFileModel, RandomOperationsMatchThePlainModel) {
    const std::size_t bufferSize = GetParam();
    TestFolder folder;
    std::mt19937 engine(static_cast<unsigned>(bufferSize) * 7919u);
    auto take = [&engine](int bytes) {
        const auto value = static_cast<std::uint32_t>(engine());
        return bytes >= 4 ? value : value & ((1u << (8 * bytes)) - 1);
    };
    for (int round = 0; round < 20; ++round) {
        const std::string path = folder.pathOf(std::to_string(round) + ".bin");
        BinaryFile file = BinaryFile::createForWrite(path, bufferSize);
        ASSERT_TRUE(file.isOpen());
        ModelFile model;
        for (int step = 0; step < 600; ++step)
            ASSERT_EQ(test::applyOperation(file, model, take(4), take), "") << "step " << step;
        ASSERT_TRUE(file.close());
        ASSERT_EQ(demo::readFile(path), model.bytes) << "round " << round;

        BinaryFile reader = BinaryFile::openForRead(path, bufferSize);
        ModelFile readModel{model.bytes, 0};
        for (int step = 0; step < 300; ++step)
            ASSERT_EQ(test::applyOperation(reader, readModel, take(4), take, true), "")
                << "reading back, step " << step;
        ASSERT_TRUE(reader.close());
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, BinaryFileModel, ::testing::Values(1, 2, 3, 7, 16, 64, 4096),
                         [](const auto& row) { return "buffer" + std::to_string(row.param); });

TEST(BinaryFileSpans, ReadSpansGiveZeroPastTheEndAndStayAtIt) {
    TestFolder folder;
    folder.write("f", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    BinaryFile reader = BinaryFile::openForRead(folder.pathOf("f"), 4);
    reader.seek(6);
    const unsigned char* bytes = reader.readSpan(4);  // up to the end exactly, across the window
    EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{7, 8, 9, 10}));
    EXPECT_EQ(reader.position(), 10);
    reader.seek(8);
    bytes = reader.readSpan(4);
    EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{9, 10, 0, 0}));
    EXPECT_EQ(reader.position(), 10);
    reader.seek(40);
    bytes = reader.readSpan(3);
    EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{0, 0, 0}));
    EXPECT_EQ(reader.position(), 40);
    reader.seek(1);
    bytes = reader.readSpan(9);  // longer than the window: it grows
    EXPECT_EQ(Bytes(bytes, bytes + 9), (Bytes{2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(reader.bufferSize(), 9u);
    EXPECT_TRUE(reader.close());
    // A file that is not open gives zeros and keeps nothing written to it.
    BinaryFile closed;
    bytes = closed.readSpan(3);
    EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{0, 0, 0}));
    closed.writeSpan(2)[1] = 5;
    EXPECT_EQ(closed.position(), 0);
    EXPECT_EQ(closed.length(), 0);
}

TEST(BinaryFileSpans, WriteAndRewriteSpansLandWhereByteWritesWould) {
    TestFolder folder;
    BinaryFile file = BinaryFile::createForWrite(folder.pathOf("f"), 4);
    file.writeRepeated(7, 6);
    file.seek(2);
    unsigned char* bytes = file.rewriteSpan(3);  // across the window's edge
    EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{7, 7, 7}));
    bytes[1] = 1;
    file.seek(5);
    bytes = file.rewriteSpan(3);  // past the end: zeros, which lengthen the file
    EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{7, 0, 0}));
    bytes[2] = 2;
    EXPECT_EQ(file.length(), 8);
    bytes = file.writeSpan(2);
    bytes[0] = 3;
    bytes[1] = 4;
    EXPECT_EQ(file.position(), 10);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(folder.read("f"), (Bytes{7, 7, 7, 1, 7, 7, 0, 2, 3, 4}));
}

// A span of no bytes once left an empty pending run behind, which the next
// move of the window took for part of the new window: a stale byte reached the
// disk past the end.
TEST(BinaryFileSpans, EmptySpansChangeNothing) {
    TestFolder folder;
    BinaryFile file = BinaryFile::createForWrite(folder.pathOf("f"), 3);
    file.seek(8);
    file.writeByte(1);
    file.seek(6);
    file.skip(3);
    static_cast<void>(file.rewriteSpan(0));
    static_cast<void>(file.writeSpan(0));
    static_cast<void>(file.readSpan(0));
    file.writeWord(0x0302);
    EXPECT_EQ(file.length(), 11);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(folder.read("f"), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
}

class BinaryFileBuffers : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BinaryFileBuffers, SeekBackKeepsBytesNotWrittenAgain) {
    TestFolder folder;
    BinaryFile file = BinaryFile::createForWrite(folder.pathOf("f"), GetParam());
    for (int i = 0; i < 20; ++i) file.writeByte(static_cast<std::uint32_t>(i + 100));
    file.seek(file.position() - 17);  // to 3
    file.writeByte(1);
    file.seek(file.position() + 1);  // byte 4 keeps 104
    file.writeByte(2);
    file.seek(2);
    EXPECT_EQ(file.length(), 20);
    ASSERT_TRUE(file.close());
    const Bytes bytes = folder.read("f");
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(bytes[4], 104);
    EXPECT_EQ(bytes[5], 2);
    EXPECT_EQ(bytes[6], 106);
}

TEST_P(BinaryFileBuffers, ReadsPastTheEndGiveZeroAndStayAtTheEnd) {
    TestFolder folder;
    folder.write("f", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    BinaryFile file = BinaryFile::openForRead(folder.pathOf("f"), GetParam());
    file.seek(4);
    EXPECT_EQ(file.readLong(), 0x6655);  // two bytes left: they fill the low places
    EXPECT_EQ(file.position(), 6);
    EXPECT_EQ(file.readByte(), 0);
    EXPECT_EQ(file.position(), 6);
    file.seek(100);
    EXPECT_EQ(file.readLong(), 0);
    EXPECT_FALSE(file.cutShort());
    EXPECT_TRUE(file.close());
}

#ifndef _WIN32  // Windows keeps others from writing a file open for reading
// A file cut short by another program while it is read: the bytes it lost
// read as 0, and the file tells that they were lost.
TEST_P(BinaryFileBuffers, FileCutShortWhileReadSaysSo) {
    TestFolder folder;
    folder.write("f", Bytes(10000, 0x5A));
    BinaryFile file = BinaryFile::openForRead(folder.pathOf("f"), GetParam());
    EXPECT_EQ(file.readByte(), 0x5A);
    folder.write("f", Bytes(2, 0x5A));  // emptied and written again, shorter
    file.seek(5000);
    EXPECT_EQ(file.readByte(), 0);
    EXPECT_TRUE(file.cutShort());
    EXPECT_EQ(file.error(), 0);
}
#endif

TEST_P(BinaryFileBuffers, ValuesAreLittleEndianAcrossTheBufferEdge) {
    TestFolder folder;
    BinaryFile file = BinaryFile::createForWrite(folder.pathOf("f"), GetParam());
    file.writeByte(0x1FF);  // only the low 8 bits count
    file.writeWord(0x12345678);
    file.writeLong(0xA1B2C3D4);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(folder.read("f"), (Bytes{0xFF, 0x78, 0x56, 0xD4, 0xC3, 0xB2, 0xA1}));
    BinaryFile reader = BinaryFile::openForRead(folder.pathOf("f"), GetParam());
    reader.seek(3);
    EXPECT_EQ(static_cast<std::uint32_t>(reader.readLong()), 0xA1B2C3D4u);
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, BinaryFileBuffers, ::testing::Values(1, 3, 4096),
                         [](const auto& row) { return "buffer" + std::to_string(row.param); });

int pwriteCalls = 0;
ssize_t countingPwrite(int fd, const void* data, size_t count, off_t offset) {
    ++pwriteCalls;
    return realSystemCalls().pwrite(fd, data, count, offset);
}

TEST(BinaryFile, SeeksInsideTheBufferCostNoSystemCall) {
    TestFolder folder;
    FakeSystemCalls fake;
    fake.calls().pwrite = countingPwrite;
    pwriteCalls = 0;
    BinaryFile file = BinaryFile::createForWrite(folder.pathOf("f"), 4096);
    for (int row = 0; row < 10; ++row) {
        for (int i = 0; i < 64; ++i) file.writeByte(1);
        file.seek(file.position() - 64);
        for (int i = 0; i < 64; ++i) {
            if (i % 2 == 0)
                file.writeByte(16);
            else
                file.seek(file.position() + 1);
        }
    }
    EXPECT_EQ(pwriteCalls, 0);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(pwriteCalls, 1);
}

TEST(BinaryFile, SpansInsideTheBufferCostNoSystemCall) {
    TestFolder folder;
    FakeSystemCalls fake;
    fake.calls().pwrite = countingPwrite;
    pwriteCalls = 0;
    BinaryFile file = BinaryFile::createForWrite(folder.pathOf("f"), 4096);
    for (int row = 0; row < 10; ++row) {
        std::memset(file.writeSpan(64), 1, 64);
        file.seek(file.position() - 64);
        file.rewriteSpan(64)[3] = 16;
    }
    EXPECT_EQ(pwriteCalls, 0);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(pwriteCalls, 1);
}

ssize_t diskFullPwrite(int, const void*, size_t, off_t) {
    errno = ENOSPC;
    return -1;
}

TEST(BinaryFile, FirstWriteErrorIsLatchedAndReportedAtClose) {
    TestFolder folder;
    FakeSystemCalls fake;
    BinaryFile file = BinaryFile::createForWrite(folder.pathOf("f"), 8);
    fake.calls().pwrite = diskFullPwrite;
    for (int i = 0; i < 100; ++i) file.writeByte(7);
    EXPECT_EQ(file.error(), ENOSPC);
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.error(), ENOSPC);
}

TEST(BinaryFile, OpeningSaysWhyItFailed) {
    TestFolder folder;
    EXPECT_EQ(BinaryFile::openForRead(folder.pathOf("missing")).error(), ENOENT);
    EXPECT_EQ(BinaryFile::openForRead(folder.path()).error(), EISDIR);
    folder.write("taken", {1});
    EXPECT_EQ(BinaryFile::createNew(folder.pathOf("taken"), 0600).error(), EEXIST);
    EXPECT_FALSE(BinaryFile::openForRead(folder.pathOf("missing")).isOpen());
}

int failInvalid(const char*, int, mode_t) {
    errno = EINVAL;
    return -1;
}

// A name that is no regular file is told as such, apart from the errors of
// the system, which keep the errno the system gave.
TEST(BinaryFile, NoRegularFileIsToldApartFromASystemError) {
    TestFolder folder;
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(folder.pathOf("fifo").c_str(), 0600), 0);
    const BinaryFile fifo = BinaryFile::openForRead(folder.pathOf("fifo"));
    EXPECT_FALSE(fifo.isOpen());
    EXPECT_TRUE(fifo.notRegular());
    EXPECT_EQ(fifo.error(), 0);
#endif
    folder.write("file", {1});
    FakeSystemCalls fake;
    fake.calls().open = failInvalid;
    const BinaryFile refused = BinaryFile::openForRead(folder.pathOf("file"));
    EXPECT_FALSE(refused.notRegular());
    EXPECT_EQ(refused.error(), EINVAL);
}

TEST(BinaryFile, MovedFileKeepsItsState) {
    TestFolder folder;
    BinaryFile first = BinaryFile::createForWrite(folder.pathOf("f"));
    first.writeByte(9);
    BinaryFile second = std::move(first);
    EXPECT_FALSE(first.isOpen());
    second.writeByte(8);
    EXPECT_EQ(second.position(), 2);
    ASSERT_TRUE(second.close());
    EXPECT_EQ(folder.read("f"), (Bytes{9, 8}));
}

}  // namespace
}  // namespace seamwell
