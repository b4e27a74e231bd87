// Every reader of stream packet payloads over one input: the first byte picks nothing, all run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Transport/AncRecords.h"
#include "Transport/FormatPack.h"
#include "Transport/PayloadRecords.h"
#include "Transport/PayloadTypes.h"
#include "Transport/QmRtp.h"
#include "Transport/StreamTags.h"
#include "Transport/TagList.h"
#include "Transport/VarInt.h"

// Runs the readers one after another over the same bytes, each with its own state. Results are not
// compared with anything; a fault shows only as a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QM_RTP h;
    // The type is used only after a successful read, since h is not initialised before.
    if (h.Read(data, size))
        PAYLOAD_VideoInfo(h.type, nullptr, nullptr, nullptr);

    SNetwTags netw;
    netw.UpdateNetw(data, size, false);
    SInfoTags info(data, size, false);
    SMetaTags meta;
    meta.UpdateMeta(data, size, false);

    CTagList list(data, size);
    StreamTag t;
    // Each tag value goes to both unpackers whatever its id, so the input need not hit the right
    // id to reach them.
    while (list.Next(t)) {
        VideoFmt a, b;
        TagVideoFmtUnpack(t.value, t.length, a, b);
        AudioCfg cfg;
        AudioCfgUnpack(t.value, t.length, cfg);
    }

    uint64_t v;
    ReadVarInt(data, size, &v);

    CAncRecords records(data, size);
    AncRecord r;
    while (records.Next(r)) {
        VideoAnc anc;
        if (AncUnpack(anc, r.body, r.length))
            AncRepackTo10b(anc);
        VideoTimeCode tc;
        TimeCodeUnpack(tc, r.body, r.length);
    }

    // One word per input byte is more than the three per four bytes needed, so the input length is
    // the limit.
    std::vector<uint16_t> words(size);
    AncWordsUnpack(data, size, words.data(), words.size());
    DolbyPiece piece;
    DolbyPieceUnpack(data, size, piece);

    CPathInfo path(data, size);
    PathInfoRecord p;
    while (path.Next(p)) {
        uint32_t s, us;
        PathInfoClock(p, &s, &us);
        PathSeqReport rep;
        // rep is queried only once filled, and 8 flags past its bitmap to exercise the bound in
        // Sent.
        if (PathInfoSeqReport(p, rep))
            for (unsigned j = 0; j < rep.bytes * 8u + 8; j++)
                (void)rep.Sent(j);
    }
    return 0;
}
