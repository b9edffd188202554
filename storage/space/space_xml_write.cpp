// Writing the space map document: one element per line, one tab per level,
// every element with an opening and a closing tag of its own, as the map
// reader and the programs that read the map expect. Attribute values come
// from disks and from names users gave (LUN names, references): they are
// escaped with libxml2's entity encoder, so no value can close its quotes
// or open an element of its own. A value XML 1.0 cannot carry at all (most
// control characters, bytes that are no UTF-8) is refused: with it in the
// file libxml2 refuses the whole map, and every space disappears for every
// reader. The document is made in memory and handed on only once it is
// whole and reads back, so a refusal leaves nothing in the caller's stream.
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "raid/raid_int.h"
#include "space_int.h"
#include "space_int_xml.h"
#include "vexa/disk.h"
#include "vexa/partition.h"
#include "vexa/smartctl.h"
#include "vlibc/unicode.h"

namespace {

// The value as it stands between double quotes. Line breaks and tabs are
// written as character references too, so that they read back as
// themselves instead of the blanks a parser makes of them (libxml2's
// encoder does so for carriage returns).
std::string Escaped(const char *szValue)
{
    xmlChar *pEncoded = xmlEncodeSpecialChars(nullptr, reinterpret_cast<const xmlChar *>(szValue));
    if (!pEncoded) {
        return std::string();
    }
    std::string out;
    for (const xmlChar *p = pEncoded; *p; ++p) {
        if (*p == '\n') {
            out += "&#10;";
        } else if (*p == '\t') {
            out += "&#9;";
        } else {
            out += static_cast<char>(*p);
        }
    }
    xmlFree(pEncoded);
    return out;
}

// The value shown in a log line: bytes outside printable ASCII as \xNN.
std::string Shown(const char *szValue)
{
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(szValue); *p; ++p) {
        char hex[5];
        std::snprintf(hex, sizeof(hex), "\\x%02X", *p);
        out += (*p >= 0x20 && *p < 0x7F) ? std::string(1, static_cast<char>(*p)) : std::string(hex);
    }
    return out;
}

// The escaped attribute values of one element, checked before the element
// is written: a value XML cannot carry is logged and makes Ok() false.
class Attributes {
public:
    explicit Attributes(const char *szElement) : element_(szElement) {}

    const char *operator()(const char *szName, const char *szValue)
    {
        const char *value = szValue ? szValue : "";
        if (!vlibc::Utf8XmlText(value)) {
            VLIBC_LOG("Refused %s of <%s>: \"%s\" is no text XML 1.0 can carry", szName, element_,
                      Shown(value).c_str());
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            ok_ = false;
            return "";
        }
        return kept_.emplace_back(Escaped(value)).c_str();
    }

    bool Ok() const { return ok_; }

private:
    const char *element_;
    std::deque<std::string> kept_;
    bool ok_ = true;
};

// One line at its indentation: false when the stream failed.
__attribute__((format(printf, 3, 4))) bool Line(FILE *pStream, int iLevel, const char *szFormat, ...)
{
    VEXASpaceXmlIndent(pStream, iLevel);
    va_list args;
    va_start(args, szFormat);
    const int rc = std::vfprintf(pStream, szFormat, args);
    va_end(args);
    return rc >= 0 && std::fputc('\n', pStream) != EOF;
}

const char *MemberStatusText(int status)
{
    if (status & RAID_DISK_IN_SYNC) {
        return "normal";
    }
    if (status & RAID_DISK_FAULTY) {
        return "failed";
    }
    if (status & RAID_DISK_ERROR) {
        return "crashed";
    }
    if (status & RAID_DISK_REBUILDING) {
        return "rebuilding";
    }
    if (status & RAID_DISK_HOT_SPARE) {
        return "spare";
    }
    return "";
}

// The disk's own word for its model or serial number, which its firmware
// may fill with any bytes: one XML cannot carry is left out like one that
// cannot be read, rather than refusing every history copy while the disk
// is there.
const char *IdentityText(const char *szWhat, const char *szDisk, const char *szText)
{
    if (vlibc::Utf8XmlText(szText)) {
        return szText;
    }
    VLIBC_LOG("%s of [%s] is no text XML 1.0 can carry: \"%s\"", szWhat, szDisk, Shown(szText).c_str());
    return "";
}

// One <disk> of a history copy; a member whose disk cannot be read gets
// none.
bool DiskWrite(FILE *pStream, int iLevel, const RAID_DISK *pMember)
{
    DISK_INFO *pRaw = nullptr;
    const int found = VEXADiskInfoGet(pMember->path, &pRaw);
    const vlibc::Owned<DISK_INFO, VEXADiskInfoFree> info(pRaw);
    if (found != 1 || !info) {
        VLIBC_LOG("failed to get disk info: [%s]", pMember->path);
        return true;
    }
    char firmware[64] = "";
    char serial[64] = "";
    if (SmartFirmAndSerialRead(info->path, firmware, sizeof(firmware), serial, sizeof(serial)) != 0) {
        VLIBC_LOG("SmartFirmAndSerialRead failed");
        serial[0] = '\0';
    }
    int layoutVersion = 0;
    if (VEXAPartitionCheckLayout(info->path, 1, &layoutVersion) != 1) {
        layoutVersion = 0;
    }
    Attributes attrs("disk");
    const char *szPath = attrs("dev_path", pMember->path);
    const char *szModel = attrs("model", IdentityText("Model", info->path, info->model));
    const char *szSerial = attrs("serial", IdentityText("Serial number", info->path, serial));
    return attrs.Ok() &&
           Line(pStream, iLevel,
                "<disk status=\"%s\" dev_path=\"%s\" model=\"%s\" serial=\"%s\" "
                "partition_version=\"%d\" slot=\"%d\">",
                MemberStatusText(pMember->status), szPath, szModel, szSerial, layoutVersion, pMember->slot) &&
           Line(pStream, iLevel, "</disk>");
}

bool VgWrite(const SPACE_XML_CONTEXT *pContext, int iLevel, const SPACE_INFO *pSpace)
{
    FILE *pStream = pContext->pStream;
    const LVM_VG_INFO *pVg = pSpace->pVgInfo;
    Attributes attrs("lvm");
    const char *szPath = attrs("path", pVg->path);
    const char *szUuid = attrs("uuid", pVg->uuid);
    if (!attrs.Ok() ||
        !Line(pStream, iLevel,
              "<lvm path=\"%s\" uuid=\"%s\" designed_pv_counts=\"%d\" status=\"%s\" total_size=\"%" PRIu64
              "\" free_size=\"%" PRIu64 "\" pe_size=\"%" PRIu64 "\">",
              szPath, szUuid, pVg->designedPvCount, pVg->status == LVM_VG_STATUS_NORMAL ? "normal" : "crashed",
              pVg->totalSize, pVg->freeSize, pVg->extentSize) ||
        !Line(pStream, iLevel + 1, "<raids>")) {
        return false;
    }
    for (const RAID_LIST *pNode = pSpace->pRaidList; pNode; pNode = pNode->pNext) {
        if (pNode->pInfo && VEXASpaceXmlRaidWrite(pContext, iLevel + 2, pNode->pInfo) != 0) {
            return false;
        }
    }
    return Line(pStream, iLevel + 1, "</raids>") && Line(pStream, iLevel, "</lvm>");
}

// The LVs of the space's VG of one kind in their list element; a space
// directly on an array names itself.
bool ListWrite(FILE *pStream, const SPACE_INFO *pSpace, int kind)
{
    const bool volume = kind == LVM_LV_KIND_VOLUME;
    const auto writer = volume ? VEXASpaceXmlVolumeWrite : VEXASpaceXmlIscsitrgWrite;
    if (!pSpace->pVgInfo) {
        return writer(pStream, 3, pSpace->reference, pSpace->path) == 0;
    }
    const char *szList = volume ? "volumes" : "iscsitrgs";
    return Line(pStream, 3, "<%s>", szList) &&
           VEXASpaceXmlLvWalk(pStream, kind, writer, pSpace->pVgInfo->pLvList) == 0 &&
           Line(pStream, 3, "</%s>", szList);
}

bool ReferenceWrite(FILE *pStream, const SPACE_INFO *pSpace)
{
    if (!Line(pStream, 2, "<reference>")) {
        return false;
    }
    bool ok = true;
    switch (pSpace->spaceType) {
    case SPACE_TYPE_VOLUME:
        ok = ListWrite(pStream, pSpace, LVM_LV_KIND_VOLUME);
        break;
    case SPACE_TYPE_LUN:
        ok = ListWrite(pStream, pSpace, LVM_LV_KIND_LUN);
        break;
    case SPACE_TYPE_POOL: {
        // A pool always lists both, even without its VG figures.
        const LVM_LV_INFO *pLvs = pSpace->pVgInfo ? pSpace->pVgInfo->pLvList : nullptr;
        ok = Line(pStream, 3, "<volumes>") &&
             VEXASpaceXmlLvWalk(pStream, LVM_LV_KIND_VOLUME, VEXASpaceXmlVolumeWrite, pLvs) == 0 &&
             Line(pStream, 3, "</volumes>") && Line(pStream, 3, "<iscsitrgs>") &&
             VEXASpaceXmlLvWalk(pStream, LVM_LV_KIND_LUN, VEXASpaceXmlIscsitrgWrite, pLvs) == 0 &&
             Line(pStream, 3, "</iscsitrgs>");
        break;
    }
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        break;
    default:
        VLIBC_LOG("unknown space type: %d", pSpace->spaceType);
        break;
    }
    return ok && Line(pStream, 2, "</reference>");
}

bool SpaceWrite(const SPACE_XML_CONTEXT *pContext, const SPACE_INFO *pSpace)
{
    FILE *pStream = pContext->pStream;
    Attributes attrs("space");
    const char *szPath = attrs("path", pSpace->path);
    const char *szReference = attrs("reference", pSpace->reference);
    if (!attrs.Ok() || !Line(pStream, 1, "<space path=\"%s\" reference=\"%s\" >", szPath, szReference) ||
        !Line(pStream, 2, "<device>")) {
        return false;
    }
    if (pSpace->pVgInfo) {
        if (!VgWrite(pContext, 3, pSpace)) {
            return false;
        }
    } else if (pSpace->pRaidList && pSpace->pRaidList->pInfo) {
        if (VEXASpaceXmlRaidWrite(pContext, 3, pSpace->pRaidList->pInfo) != 0) {
            return false;
        }
    }
    return Line(pStream, 2, "</device>") && ReferenceWrite(pStream, pSpace) && Line(pStream, 1, "</space>");
}

// 0, or -1 when the stream failed (recorded here) or a step refused.
int Written(FILE *pStream, bool ok)
{
    if (std::ferror(pStream)) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return ok ? 0 : -1;
}

int ItemWrite(FILE *pStream, int iLevel, const char *szTag, const char *szPath, const char *szDevPath)
{
    if (!pStream || !szPath || !szDevPath) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    Attributes attrs(szTag);
    const char *szPathText = attrs("path", szPath);
    const char *szDevPathText = attrs("dev_path", szDevPath);
    return Written(pStream,
                   attrs.Ok() &&
                       Line(pStream, iLevel, "<%s path=\"%s\" dev_path=\"%s\">", szTag, szPathText, szDevPathText) &&
                       Line(pStream, iLevel, "</%s>", szTag));
}

// The document made in memory: handed on only once it is whole.
class MemoryDocument {
public:
    MemoryDocument() : stream_(open_memstream(text_.ptr(), &size_)) {}

    FILE *Stream() const { return stream_.get(); }
    // Closes the stream; the text is the document then. False when the
    // stream failed.
    bool Finish() { return stream_.CloseChecked() == 0 && text_; }
    std::string_view Text() const { return text_ ? std::string_view(text_.get(), size_) : std::string_view(); }

private:
    // Declared before the stream, which writes its address on close.
    vlibc::UniqueMalloc<char> text_;
    size_t size_ = 0;
    vlibc::UniqueFile stream_;
};

// Whether the map reader's parser takes the document and finds its root:
// the last guard against handing on a map that every reader would refuse.
bool ReadsBack(std::string_view text)
{
    const vlibc::Owned<xmlDoc, xmlFreeDoc> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlNode *pRoot = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    return storage::internal::SpaceMapIsElement(pRoot, "spaces");
}

} // namespace

void VEXASpaceXmlIndent(FILE *pStream, int iLevel)
{
    for (int i = 0; pStream && i < iLevel; ++i) {
        std::fputc('\t', pStream);
    }
}

int VEXASpaceXmlVolumeWrite(FILE *pStream, int iLevel, const char *szPath, const char *szDevPath)
{
    return ItemWrite(pStream, iLevel, "volume", szPath, szDevPath);
}

int VEXASpaceXmlIscsitrgWrite(FILE *pStream, int iLevel, const char *szPath, const char *szDevPath)
{
    return ItemWrite(pStream, iLevel, "iscsitrg", szPath, szDevPath);
}

int VEXASpaceXmlLvWalk(FILE *pStream, int kind, int (*pfnWriter)(FILE *, int, const char *, const char *),
                       const LVM_LV_INFO *pLvList)
{
    if (!pStream || !pfnWriter) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (const LVM_LV_INFO *pLv = pLvList; pLv; pLv = pLv->pNext) {
        if (pLv->kind == kind && pfnWriter(pStream, 4, pLv->reference, pLv->path) != 0) {
            return -1;
        }
    }
    return 0;
}

int VEXASpaceXmlRaidWrite(const SPACE_XML_CONTEXT *pContext, int iLevel, const RAID_INFO *pRaid)
{
    if (!pContext || !pContext->pStream || !pRaid) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    FILE *pStream = pContext->pStream;
    const char *szLevel = storage::internal::RaidLevelText(pRaid->level);
    const bool spare = VEXARaidDiskCount(pRaid->pDisks, RAID_DISK_HOT_SPARE) > 0;
    const std::string level = szLevel ? std::string(szLevel) + (spare ? "+spare" : "") : std::string();
    Attributes attrs("raid");
    const char *szPath = attrs("path", pRaid->path);
    const char *szUuid = attrs("uuid", pRaid->uuid);
    bool ok = attrs.Ok() && Line(pStream, iLevel, "<raid path=\"%s\" uuid=\"%s\" level=\"%s\" version=\"%d.%d\">",
                                 szPath, szUuid, level.c_str(), pRaid->metaMajor, pRaid->metaMinor);
    if (ok && pContext->mode == SPACE_XML_MODE_HISTORY) {
        ok = Line(pStream, iLevel + 1, "<disks>");
        for (const RAID_DISK *pMember = pRaid->pDisks; ok && pMember; pMember = pMember->pNext) {
            ok = DiskWrite(pStream, iLevel + 2, pMember);
        }
        ok = ok && Line(pStream, iLevel + 1, "</disks>");
    }
    return Written(pStream, ok && Line(pStream, iLevel, "</raid>"));
}

int VEXASpaceXmlWrite(const SPACE_XML_CONTEXT *pContext, const SPACE_INFO *pList)
{
    if (!pContext || !pContext->pStream) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    MemoryDocument doc;
    FILE *pStream = doc.Stream();
    if (!pStream) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const SPACE_XML_CONTEXT inner = {pStream, pContext->mode};
    bool ok = Line(pStream, 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") && Line(pStream, 0, "<spaces>");
    for (const SPACE_INFO *pSpace = pList; ok && pSpace; pSpace = pSpace->pNext) {
        ok = SpaceWrite(&inner, pSpace);
    }
    if (Written(pStream, ok && Line(pStream, 0, "</spaces>")) != 0) {
        return -1;
    }
    if (!doc.Finish()) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (!ReadsBack(doc.Text())) {
        VLIBC_LOG("Refused a space map that does not read back");
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    const std::string_view text = doc.Text();
    return Written(pContext->pStream, std::fwrite(text.data(), 1, text.size(), pContext->pStream) == text.size());
}
