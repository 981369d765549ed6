// The node-text reader on any bytes: it never reads outside the text, every node it
// leaves is a finite number, and the nodes an editor keeps once it has published them
// (what its node text says of them) are exactly the nodes an editor restored from that
// text holds.
#include <cmath>
#include <cstring>
#include <string_view>

#include "velmora/editor/envelope_record.h"
#include "velmora/editor/node_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    velmora::EnvelopeRecord record = velmora::EnvelopeRecord::initial();
    velmora::readNodeText(text, record.node);
    for (const velmora::EnvelopeNode& node : record.node)
        if (!std::isfinite(node.x) || !std::isfinite(node.y)) __builtin_trap();

    const std::string published = velmora::writeNodeText(record.node);
    auto kept = record.node;
    velmora::readNodeText(published, kept);
    auto restored = velmora::EnvelopeRecord::initial().node;
    velmora::readNodeText(published, restored);
    if (std::memcmp(&kept, &restored, sizeof kept) != 0) __builtin_trap();
    return 0;
}
