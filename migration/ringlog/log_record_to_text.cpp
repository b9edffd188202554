// One record of an old ring log as a line of the new text log.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexa/ringlog.h"
#include "vlibc/owner.h"

namespace {

// The body's fields, each read only when it lies inside the body.
class Fields {
public:
    Fields(const void *pBody, int cbBody)
        : body_(static_cast<const unsigned char *>(pBody), pBody && cbBody > 0 ? static_cast<size_t>(cbBody) : 0)
    {
    }

    bool Number(int bytes, uint32_t *pValue)
    {
        if (body_.size() - at_ < static_cast<size_t>(bytes)) {
            return false;
        }
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = value << 8 | body_[at_ + static_cast<size_t>(i)];
        }
        at_ += static_cast<size_t>(bytes);
        *pValue = value;
        return true;
    }

    // A text of the length, as the C string it becomes (cut at a NUL byte).
    bool Text(uint32_t length, std::string *pText)
    {
        if (body_.size() - at_ < length) {
            return false;
        }
        const std::basic_string_view<unsigned char> raw = body_.substr(at_, length);
        pText->assign(reinterpret_cast<const char *>(raw.data()), raw.size());
        pText->resize(std::char_traits<char>::length(pText->c_str()));
        at_ += length;
        return true;
    }

private:
    std::basic_string_view<unsigned char> body_;
    size_t at_ = 0;
};

const char *SeverityWord(uint32_t severity)
{
    switch (severity) {
    case 3:
        return "err";
    case 2:
        return "warning";
    default:
        return "info";
    }
}

} // namespace

int LogRecordToText(FILE *fp, const void *pRecord, int cbRecord)
{
    Fields fields(pRecord, cbRecord);
    uint32_t severity = 0, time = 0, code = 0;
    uint32_t lengths[6] = {};
    bool ok = fields.Number(2, &severity) && fields.Number(4, &time) && fields.Number(2, &lengths[0]) &&
              fields.Number(2, &lengths[1]) && fields.Number(4, &code);
    for (int i = 2; ok && i < 6; ++i) {
        ok = fields.Number(2, &lengths[i]);
    }
    // The first text, the second (the source) and the four parameters.
    std::string texts[6];
    for (int i = 0; ok && i < 6; ++i) {
        ok = fields.Text(lengths[i], &texts[i]);
    }
    if (!ok || !fp) {
        return 0;
    }
    const vlibc::UniqueMalloc<char> message(
        VEXAEventTextGet(code, "enu", texts[2].c_str(), texts[3].c_str(), texts[4].c_str(), texts[5].c_str()));
    if (!message || !*message.get()) {
        return 0;
    }
    std::fprintf(fp, "%s\t%s\t%s:\t%s\n", SeverityWord(severity), VEXAEventTimeFormat(static_cast<time_t>(time)),
                 texts[1].c_str(), message.get());
    return 0;
}
