// Finding fixed-size frames in a serial byte stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "drivers/Frame.h"

using namespace drivers;

namespace {

// Feeds every byte and returns the frames completed on the way.
std::vector<std::vector<uint8_t>> FeedAll(StreamDeframer& deframer,
                                          const std::vector<uint8_t>& stream) {
    // Frames are kept in the order they were completed, and bytes that complete none leave no
    // trace here; callers ask the deframer's Skipped and Partial about those.
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t byte : stream) {
        // The frame is copied out as soon as Feed returns true, before the next byte can change
        // what the deframer holds.
        if (deframer.Feed(byte)) frames.push_back(deframer.Frame());
    }
    return frames;
}

// Only the address and the first data byte vary, so two replies in one stream can be told apart.
// The result is a vector so that it can be joined, cut and compared with what FeedAll returns.
std::vector<uint8_t> Reply(uint8_t address, uint8_t first) {
    const ReplyBytes bytes = EncodeReply({address, 0, 0, {first, 2, 3, 4}});
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST(StreamDeframer, FindsFramesAmongOtherBytes) {
    const std::vector<uint8_t> a = Reply(1, 0x11);
    const std::vector<uint8_t> b = Reply(2, 0x22);
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<std::vector<uint8_t>> frames;
        size_t skipped;
        bool partial;
    };
    // Bytes outside a frame count as skipped, while bytes of an unfinished frame make it partial
    // and are not counted. The frame cut by three bytes therefore gives no frame, 0 skipped and
    // partial true. The noise must hold no start byte, or it would open a candidate of its own.
    const Case cases[] = {
        {"one frame", a, {a}, 0, false},
        {"noise before the frame", Join({{0x00, 0xFF, 0x13}, a}), {a}, 3, false},
        {"two frames back to back", Join({a, b}), {a, b}, 0, false},
        {"noise between frames", Join({a, {0x01, 0x02}, b}), {a, b}, 2, false},
        {"frame cut short", std::vector<uint8_t>(a.begin(), a.end() - 3), {}, 0, true},
        {"noise only", {0x01, 0x02, 0x03}, {}, 3, false},
        {"frame and the start of the next", Join({a, {kReplyStart, 1}}), {a}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new deframer for each case keeps one row's skipped count and partial frame out of the
        // next.
        StreamDeframer deframer(kReplyStart, kReplyFrameSize);
        EXPECT_EQ(c.frames, FeedAll(deframer, c.stream));
        EXPECT_EQ(c.skipped, deframer.Skipped());
        EXPECT_EQ(c.partial, deframer.Partial());
    }
}

TEST(StreamDeframer, FramesOfEveryByteSplitAreTheSame) {
    const std::vector<uint8_t> frame = Reply(9, 0x5A);  // a start byte inside the data
    // Both parts hold at least one byte. A split at 0 would leave the first part empty, and
    // Partial could not be true after it.
    for (size_t split = 1; split < frame.size(); ++split) {
        StreamDeframer deframer(kReplyStart, kReplyFrameSize);
        const auto first =
            FeedAll(deframer, std::vector<uint8_t>(frame.begin(), frame.begin() + split));
        EXPECT_TRUE(first.empty());
        EXPECT_TRUE(deframer.Partial());
        const auto second =
            FeedAll(deframer, std::vector<uint8_t>(frame.begin() + split, frame.end()));
        ASSERT_EQ(1u, second.size()) << "split at " << split;
        EXPECT_EQ(frame, second[0]);
    }
}

TEST(StreamDeframer, ResyncFindsAFrameThatBeganInsideARejectedOne) {
    // A stray start byte, then a good frame: the first candidate is rubbish and holds the
    // beginning of the good frame.
    const std::vector<uint8_t> good = Reply(4, 0x44);
    // The first candidate fills up with the three stray bytes and all but the last three bytes of
    // the good frame. After Resync those three remaining bytes must be enough to complete it.
    const std::vector<uint8_t> stream = Join({{kReplyStart, 0x00, 0x01}, good});
    StreamDeframer deframer(kReplyStart, kReplyFrameSize);
    std::vector<std::vector<uint8_t>> accepted;
    for (uint8_t byte : stream) {
        if (!deframer.Feed(byte)) continue;
        ReplyFrame reply;
        const auto& candidate = deframer.Frame();
        // The deframer is given just a start byte and a size, so the caller decides whether a
        // candidate is a real frame. Resync follows a rejection only; an accepted frame's bytes
        // are not searched again.
        if (DecodeReply(candidate.data(), candidate.size(), reply) == FrameError::None) {
            accepted.push_back(candidate);
        } else {
            deframer.Resync();
        }
    }
    ASSERT_EQ(1u, accepted.size());
    EXPECT_EQ(good, accepted[0]);
    // The three skipped bytes are the stray start byte, 0x00 and 0x01; the good frame's bytes do
    // not count although they were part of a rejected candidate.
    EXPECT_EQ(3u, deframer.Skipped());
}

TEST(StreamDeframer, ResetForgetsAPartialFrame) {
    const std::vector<uint8_t> frame = Reply(1, 1);
    StreamDeframer deframer(kReplyStart, kReplyFrameSize);
    // The 0x00 is skipped and the other three bytes open a frame, so both the count and the
    // partial state have something for Reset to clear.
    FeedAll(deframer, {0x00, kReplyStart, 1, 0});
    deframer.Reset();
    EXPECT_FALSE(deframer.Partial());
    EXPECT_EQ(0u, deframer.Skipped());
    // Had the three old bytes survived, they would begin the next completed frame, and it would
    // differ from the one fed here.
    const auto frames = FeedAll(deframer, frame);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(frame, frames[0]);
}

TEST(StreamDeframer, CollectsRequestsOfTheirOwnSize) {
    const RequestBytes bytes = EncodeRequest({1, 102, 0, {0, 5, 5, 0, 0}});
    const std::vector<uint8_t> request(bytes.begin(), bytes.end());
    const std::vector<uint8_t> reply = Reply(1, 2);
    // The reply's bytes are noise to a request deframer as long as none of them is 0xA5.
    ASSERT_EQ(reply.end(), std::find(reply.begin(), reply.end(), kRequestStart));
    // The same class serves the other direction, told apart by the start byte and size alone.
    StreamDeframer deframer(kRequestStart, kRequestFrameSize);
    const auto frames = FeedAll(deframer, Join({reply, request}));
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(request, frames[0]);
}
