#include "platform/binary_file.h"

#include <cerrno>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "model_file.h"
#include "test_folder.h"

namespace seamwell {
namespace {

using test::Bytes;
using test::FakeSystemCalls;
using test::TestFolder;

using test::ModelFile;

class BinaryFileModel : public ::testing::TestWithParam<std::size_t> {};

// Random mixes of writes, runs, seeks back and forth, one-byte steps, skips
// and reads of one, two and four bytes, on a file being written and then read
// back, must match the model byte for byte whatever the buffer size: tiny
// buffers make every boundary case happen. The model moves one byte at a
// time, so every wider call is checked against the byte calls it stands for.
TEST_P(BinaryFileModel, RandomOperationsMatchThePlainModel) {
    const std::size_t bufferSize = GetParam();
    TestFolder folder;
    std::mt19937 engine(static_cast<unsigned>(bufferSize) * 7919u);
    auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
    for (int round = 0; round < 20; ++round) {
        const std::string path = folder.pathOf(std::to_string(round) + ".bin");
        BinaryFile file = BinaryFile::createForWrite(path, bufferSize);
        ASSERT_TRUE(file.isOpen());
        ModelFile model;
        for (int step = 0; step < 600; ++step) {
            const unsigned op = random() % 15;
            if (op < 4) {
                const auto value = static_cast<std::uint8_t>(random());
                file.writeByte(value);
                model.write(value);
            } else if (op == 4) {
                const std::uint32_t value = random();
                file.writeLong(value);
                for (int i = 0; i < 4; ++i)
                    model.write(static_cast<std::uint8_t>(value >> (8 * i)));
            } else if (op == 5) {
                const std::uint32_t value = random() & 0xFFFF;
                file.writeWord(value);
                model.write(static_cast<std::uint8_t>(value));
                model.write(static_cast<std::uint8_t>(value >> 8));
            } else if (op == 6) {
                const std::int64_t back = static_cast<std::int64_t>(random() % 40);
                model.position = std::max<std::int64_t>(0, model.position - back);
                file.seek(model.position);
            } else if (op == 7) {
                model.position += 1;  // pass one byte, as the mask pass does
                file.seek(model.position);
            } else if (op == 8) {
                const auto size = static_cast<std::int64_t>(model.bytes.size());
                model.position =
                    static_cast<std::int64_t>(random() % static_cast<unsigned>(size + 3));
                file.seek(model.position);
            } else if (op == 9) {
                ASSERT_EQ(file.readByte(), model.read()) << "step " << step;
            } else if (op == 10) {
                ASSERT_EQ(file.readWord(), model.readValue(2)) << "step " << step;
            } else if (op == 11) {
                ASSERT_EQ(static_cast<std::uint32_t>(file.readLong()), model.readValue(4))
                    << "step " << step;
            } else if (op == 12) {
                const auto count = static_cast<std::int64_t>(random() % 40);
                file.skip(count);
                for (std::int64_t i = 0; i < count; ++i) model.read();
            } else if (op == 13) {
                const std::uint64_t value = std::uint64_t{random()} << 32 | random();
                file.writeQuad(value);
                for (int i = 0; i < 8; ++i)
                    model.write(static_cast<std::uint8_t>(value >> (8 * i)));
            } else {
                const auto value = static_cast<std::uint8_t>(random());
                const auto count = static_cast<std::int64_t>(random() % 40);
                file.writeRepeated(value, count);
                for (std::int64_t i = 0; i < count; ++i) model.write(value);
            }
            ASSERT_EQ(file.position(), model.position) << "step " << step;
            ASSERT_EQ(file.length(), static_cast<std::int64_t>(model.bytes.size()))
                << "step " << step;
        }
        ASSERT_TRUE(file.close());
        ASSERT_EQ(demo::readFile(path), model.bytes) << "round " << round;

        BinaryFile reader = BinaryFile::openForRead(path, bufferSize);
        ModelFile readModel{model.bytes, 0};
        for (int step = 0; step < 300; ++step) {
            if (random() % 4 == 0) {
                readModel.position = static_cast<std::int64_t>(random() % (model.bytes.size() + 3));
                reader.seek(readModel.position);
            }
            switch (random() % 4) {
                case 0:
                    ASSERT_EQ(reader.readByte(), readModel.read());
                    break;
                case 1:
                    ASSERT_EQ(reader.readWord(), readModel.readValue(2));
                    break;
                case 2:
                    ASSERT_EQ(static_cast<std::uint32_t>(reader.readLong()),
                              readModel.readValue(4));
                    break;
                default: {
                    const auto count = static_cast<std::int64_t>(random() % 20);
                    reader.skip(count);
                    for (std::int64_t i = 0; i < count; ++i) readModel.read();
                }
            }
            ASSERT_EQ(reader.position(), readModel.position);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, BinaryFileModel, ::testing::Values(1, 2, 3, 7, 16, 64, 4096),
                         [](const auto& row) { return "buffer" + std::to_string(row.param); });

// rewriteInPlace and keepInWindow mixed at random with the byte calls, the
// way the mask passes use them: a pointer, where given, must cover exactly the
// bytes the file holds at the position, and changing some of them through it
// must leave the file as writing those and passing the others with one-byte
// seeks does, which is what the caller does instead where no pointer comes.
// keepInWindow must change nothing a caller can see.
TEST_P(BinaryFileModel, RewritingInPlaceMatchesTheByteCalls) {
    const std::size_t bufferSize = GetParam();
    TestFolder folder;
    std::mt19937 engine(static_cast<unsigned>(bufferSize) * 104729u);
    auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
    int pointersGiven = 0;
    for (int round = 0; round < 20; ++round) {
        const std::string path = folder.pathOf(std::to_string(round) + ".bin");
        BinaryFile file = BinaryFile::createForWrite(path, bufferSize);
        ASSERT_TRUE(file.isOpen());
        ModelFile model;
        for (int step = 0; step < 600; ++step) {
            const unsigned op = random() % 8;
            if (op < 2) {
                const auto value = static_cast<std::uint8_t>(random());
                const auto count = static_cast<std::int64_t>(random() % 40);
                file.writeRepeated(value, count);
                for (std::int64_t i = 0; i < count; ++i) model.write(value);
            } else if (op == 2) {
                const auto value = static_cast<std::uint8_t>(random());
                file.writeByte(value);
                model.write(value);
            } else if (op == 3) {
                const std::int64_t back = static_cast<std::int64_t>(random() % 40);
                model.position = std::max<std::int64_t>(0, model.position - back);
                file.seek(model.position);
            } else if (op == 4) {
                ASSERT_EQ(file.readByte(), model.read()) << "step " << step;
            } else if (op == 5) {
                file.keepInWindow(static_cast<std::int64_t>(random() % 50));
            } else {
                const auto count = static_cast<std::int64_t>(random() % 40);
                // Each byte is kept (-1) or gets a new value.
                std::vector<int> changes;
                for (std::int64_t i = 0; i < count; ++i)
                    changes.push_back(random() % 2 == 0 ? -1 : static_cast<int>(random() % 256));
                const std::int64_t start = model.position;
                if (unsigned char* bytes = file.rewriteInPlace(count)) {
                    ++pointersGiven;
                    ASSERT_LE(static_cast<std::size_t>(count), bufferSize) << "step " << step;
                    ASSERT_LE(start + count, static_cast<std::int64_t>(model.bytes.size()))
                        << "step " << step;
                    for (std::int64_t i = 0; i < count; ++i) {
                        const auto at = static_cast<std::size_t>(i);
                        ASSERT_EQ(bytes[at], model.bytes[static_cast<std::size_t>(start + i)])
                            << "step " << step;
                        if (changes[at] >= 0) bytes[at] = static_cast<unsigned char>(changes[at]);
                    }
                } else {
                    ASSERT_EQ(file.position(), start) << "step " << step;
                    for (const int change : changes) {
                        if (change >= 0)
                            file.writeByte(static_cast<std::uint32_t>(change));
                        else
                            file.seek(file.position() + 1);
                    }
                }
                for (const int change : changes) {
                    if (change >= 0) {
                        model.write(static_cast<std::uint8_t>(change));
                    } else {
                        model.position += 1;
                    }
                }
            }
            ASSERT_EQ(file.position(), model.position) << "step " << step;
            ASSERT_EQ(file.length(), static_cast<std::int64_t>(model.bytes.size()))
                << "step " << step;
        }
        ASSERT_TRUE(file.close());
        ASSERT_EQ(demo::readFile(path), model.bytes) << "round " << round;
    }
    // A window that holds the bytes gives the pointer, not only now and then.
    if (bufferSize >= 64) {
        EXPECT_GT(pointersGiven, 100);
    }
}

// Takes `count` bytes with readInPlace where it gives them, else with the
// byte calls, as the packs do, and checks them against the model.
void readSpan(BinaryFile& file, ModelFile& model, std::int64_t count, int& pointersGiven) {
    const std::int64_t start = model.position;
    if (const unsigned char* bytes = file.readInPlace(count)) {
        ++pointersGiven;
        ASSERT_GT(count, 0);
        ASSERT_LE(start + count, static_cast<std::int64_t>(model.bytes.size()));
        for (std::int64_t i = 0; i < count; ++i)
            ASSERT_EQ(bytes[i], model.read()) << "byte " << i << " of " << count;
        ASSERT_EQ(file.position(), start + count);
        return;
    }
    ASSERT_EQ(file.position(), start);
    for (std::int64_t i = 0; i < count; ++i) ASSERT_EQ(file.readByte(), model.read());
}

// readInPlace mixed at random with writes, seeks and byte reads on a file
// being written, then with seeks near and past the end on the same file read
// back: a pointer, where given, must cover exactly the bytes the file holds
// and never reach past its end; where none comes nothing may move, and the
// byte calls take over, giving 0 past the end.
TEST_P(BinaryFileModel, ReadingInPlaceMatchesTheByteCalls) {
    const std::size_t bufferSize = GetParam();
    TestFolder folder;
    std::mt19937 engine(static_cast<unsigned>(bufferSize) * 15485863u);
    auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
    int pointersGiven = 0;
    for (int round = 0; round < 20; ++round) {
        const std::string path = folder.pathOf(std::to_string(round) + ".bin");
        BinaryFile file = BinaryFile::createForWrite(path, bufferSize);
        ASSERT_TRUE(file.isOpen());
        ModelFile model;
        for (int step = 0; step < 600; ++step) {
            const unsigned op = random() % 7;
            if (op < 2) {
                const auto value = static_cast<std::uint8_t>(random());
                const auto count = static_cast<std::int64_t>(random() % 40);
                file.writeRepeated(value, count);
                for (std::int64_t i = 0; i < count; ++i) model.write(value);
            } else if (op == 2) {
                const auto value = static_cast<std::uint8_t>(random());
                file.writeByte(value);
                model.write(value);
            } else if (op == 3) {
                const std::int64_t back = static_cast<std::int64_t>(random() % 40);
                model.position = std::max<std::int64_t>(0, model.position - back);
                file.seek(model.position);
            } else if (op == 4) {
                ASSERT_EQ(file.readByte(), model.read()) << "step " << step;
            } else if (op == 5) {
                file.keepInWindow(static_cast<std::int64_t>(random() % 50));
            } else {
                const auto count = static_cast<std::int64_t>(random() % 40);
                readSpan(file, model, count, pointersGiven);
                if (HasFatalFailure()) FAIL() << "step " << step;
            }
            ASSERT_EQ(file.position(), model.position) << "step " << step;
            ASSERT_EQ(file.length(), static_cast<std::int64_t>(model.bytes.size()))
                << "step " << step;
        }
        ASSERT_TRUE(file.close());
        ASSERT_EQ(demo::readFile(path), model.bytes) << "round " << round;

        BinaryFile reader = BinaryFile::openForRead(path, bufferSize);
        ModelFile readModel{model.bytes, 0};
        const auto size = static_cast<std::int64_t>(model.bytes.size());
        for (int step = 0; step < 300; ++step) {
            const unsigned op = random() % 4;
            if (op == 0) {
                // Near the end: a span from here may end inside, at or past it.
                readModel.position =
                    std::max<std::int64_t>(0, size - static_cast<std::int64_t>(random() % 48));
                reader.seek(readModel.position);
            } else if (op == 1) {
                readModel.position = static_cast<std::int64_t>(random() % (model.bytes.size() + 3));
                reader.seek(readModel.position);
            } else if (op == 2) {
                reader.keepInWindow(static_cast<std::int64_t>(random() % 50));
            }
            readSpan(reader, readModel, static_cast<std::int64_t>(random() % 40), pointersGiven);
            if (HasFatalFailure()) FAIL() << "reading back, step " << step;
            ASSERT_EQ(reader.position(), readModel.position);
        }
    }
    // A window that holds the bytes gives the pointer, not only now and then.
    if (bufferSize >= 64) {
        EXPECT_GT(pointersGiven, 100);
    }
}

TEST(BinaryFileInPlace, ReadsInPlaceOnlyWhatLiesWhollyInsideTheFile) {
    TestFolder folder;
    const std::string path = folder.pathOf("f");
    {
        BinaryFile file = BinaryFile::createForWrite(path);
        for (std::uint32_t value = 1; value <= 10; ++value) file.writeByte(value);
        ASSERT_TRUE(file.close());
    }
    BinaryFile reader = BinaryFile::openForRead(path);
    reader.seek(6);
    EXPECT_EQ(reader.readInPlace(5), nullptr);  // one past the end
    EXPECT_EQ(reader.position(), 6);
    EXPECT_EQ(reader.readInPlace(0), nullptr);
    EXPECT_EQ(reader.readInPlace(-1), nullptr);
    const unsigned char* bytes = reader.readInPlace(4);  // up to the end exactly
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{7, 8, 9, 10}));
    EXPECT_EQ(reader.position(), 10);
    EXPECT_EQ(reader.readInPlace(1), nullptr);
    EXPECT_EQ(reader.readByte(), 0);
    EXPECT_EQ(reader.position(), 10);
    reader.seek(40);
    EXPECT_EQ(reader.readInPlace(1), nullptr);
    EXPECT_EQ(BinaryFile().readInPlace(1), nullptr);  // not open
}

TEST(BinaryFileInPlace, GivesNoPointerIntoAReadOnlyFileOrPastWhatTheFileHolds) {
    TestFolder folder;
    const std::string path = folder.pathOf("f");
    {
        BinaryFile file = BinaryFile::createForWrite(path);
        file.writeRepeated(7, 10);
        file.seek(4);
        EXPECT_EQ(file.rewriteInPlace(7), nullptr);  // one past the end
        EXPECT_EQ(file.position(), 4);
        EXPECT_EQ(file.rewriteInPlace(0), nullptr);
        unsigned char* bytes = file.rewriteInPlace(6);
        ASSERT_NE(bytes, nullptr);
        bytes[5] = 9;
        EXPECT_EQ(file.position(), 10);
        ASSERT_TRUE(file.close());
    }
    EXPECT_EQ(folder.read("f"), (Bytes{7, 7, 7, 7, 7, 7, 7, 7, 7, 9}));
    BinaryFile reader = BinaryFile::openForRead(path);
    reader.readByte();
    EXPECT_EQ(reader.rewriteInPlace(2), nullptr);
    EXPECT_EQ(reader.position(), 1);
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
    EXPECT_TRUE(file.close());
}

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
