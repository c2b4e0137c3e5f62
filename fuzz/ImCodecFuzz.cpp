// The IM layer's wire records from peers and the service: messages, name cards, team records and lists,
// session markers and service commands (team notifications, kicks).
#include "fuzz/FuzzSupport.h"
#include "platform/im/MessageCodec.h"

namespace codec = kelo::im::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const std::string payload(input);
    // What a message decodes to, encoded and decoded again, is the same message.
    if (const auto msg = codec::decodeMessage(payload)) {
        const std::string encoded = codec::encodeMessage(*msg);
        const auto again = codec::decodeMessage(encoded);
        KELO_FUZZ_CHECK(again && codec::encodeMessage(*again) == encoded, input);
    }
    if (const auto card = codec::decodeNameCard(payload)) {
        const std::string encoded = codec::encodeNameCard(*card);
        const auto again = codec::decodeNameCard(encoded);
        KELO_FUZZ_CHECK(again && codec::encodeNameCard(*again) == encoded, input);
    }
    if (const auto marker = codec::decodeSessionMarker(payload)) {
        const std::string encoded = codec::encodeSessionMarker(*marker);
        const auto again = codec::decodeSessionMarker(encoded);
        KELO_FUZZ_CHECK(again && codec::encodeSessionMarker(*again) == encoded, input);
    }
    (void)codec::decodeTeamRecord(payload);
    (void)codec::decodeTeamList(payload);
    const codec::ServiceCommand command = codec::decodeServiceCommand(payload);
    if (command.kind == codec::ServiceCommand::Kind::TeamEvent)
        (void)codec::notificationFor(command.event, 1, "fuzz");
    return 0;
}
