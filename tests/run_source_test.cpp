// A run's source hands out a regular file's blocks, read one ahead on a helper thread,
// exactly as the file holds them: sizes around the block size, a first read for the
// format, and a file that grows or shrinks while it is read.
#include "TestSupport.h"
#include "cipher/run/RunSource.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace testing_support;
using CryptMod::RunSource;

namespace {

constexpr std::size_t Block = 4096;

// Nothing asks these sources to stop.
CryptMod::NullProgress noStop;

// Every block the source hands out, joined; the sizes of the blocks in `sizes`.
std::string ReadAll(RunSource& source, std::vector<std::size_t>* sizes = nullptr) {
    CryptMod::NullProgress quiet;
    std::string all;
    for (;;) {
        std::string_view block;
        EXPECT_FALSE(source.Next(quiet, block));
        if (block.empty()) {
            return all;
        }
        if (sizes != nullptr) {
            sizes->push_back(block.size());
        }
        all += block;
    }
}

} // namespace

TEST(RunSource, HandsOutEveryByteInOrderAtTheBlockEdges) {
    TempDir dir;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, Block - 1, Block, Block + 1, 2 * Block, 7 * Block + 3}) {
        const std::string data = SampleBytes(size, static_cast<std::uint32_t>(size));
        WriteFile(dir / "in", data);
        for (const bool readFirst : {false, true}) {
            RunSource source(dir / "in", Block, {});
            ASSERT_FALSE(source.Open(noStop));
            source.ReadAheadOnHelper();
            std::string all;
            if (readFirst) {
                std::string_view first;
                CryptMod::NullProgress quiet;
                ASSERT_FALSE(source.ReadFirst(quiet, 100, 10, first));
                EXPECT_EQ(first, data.substr(0, 100)) << size;
            }
            std::vector<std::size_t> sizes;
            all += ReadAll(source, &sizes);
            EXPECT_EQ(all, data) << size << ' ' << readFirst;
            for (std::size_t i = readFirst ? 1 : 0; i + 1 < sizes.size(); ++i) {
                EXPECT_EQ(sizes[i], Block) << size << " block " << i;
            }
        }
    }
}

// Format detection needs the bytes after leading whitespace: the first block reaches
// past it, up to the whole buffer, and every byte is still handed out once.
TEST(RunSource, AFirstBlockReachesPastLeadingBytes) {
    TempDir dir;
    const struct {
        std::size_t spaces;
        std::size_t firstSize;
    } cases[] = {
        {50, 100},      // within the usual first block
        {3000, Block},  // past it: as far as the buffer reaches
        {Block, Block}, // only leading bytes fill the buffer
        {Block + 5, Block},
    };
    for (const auto& c : cases) {
        const std::string data = std::string(c.spaces, ' ') + SampleBytes(2 * Block, 3);
        WriteFile(dir / "in", data);
        RunSource source(dir / "in", Block, {});
        ASSERT_FALSE(source.Open(noStop));
        std::string_view first;
        CryptMod::NullProgress quiet;
        ASSERT_FALSE(source.ReadFirst(quiet, 100, 10, first, " "));
        EXPECT_EQ(first.size(), c.firstSize) << c.spaces;
        EXPECT_EQ(ReadAll(source), data) << c.spaces;
    }
}

TEST(RunSource, AFileThatChangesWhileReadIsReadToItsEnd) {
    TempDir dir;
    const std::string data = SampleBytes(5 * Block, 1);
    for (const bool grows : {true, false}) {
        WriteFile(dir / "in", data);
        RunSource source(dir / "in", Block, {});
        ASSERT_FALSE(source.Open(noStop));
        source.ReadAheadOnHelper();
        CryptMod::NullProgress quiet;
        std::string_view block;
        ASSERT_FALSE(source.Next(quiet, block));
        std::string all(block);
        // The second block may already be read; what comes after follows the change.
        if (grows) {
            std::ofstream(dir / "in", std::ios::app | std::ios::binary) << "tail";
        } else {
            fs::resize_file(dir / "in", 3 * Block);
        }
        all += ReadAll(source);
        EXPECT_EQ(all, grows ? data + "tail" : data.substr(0, 3 * Block));
    }
}
