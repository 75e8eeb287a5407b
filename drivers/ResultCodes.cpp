#include "drivers/ResultCodes.h"

#include <mutex>

#include "protocol/UnknownCode.h"

namespace drivers {
namespace {

struct Entry {
    uint32_t Code;
    const char* Text;
};

// One line per code of ResultCodes.h; the library's Error hands these out.
constexpr Entry kTexts[] = {
    {rcOk, "bez chyby"},
    {rcTimeout, "modul neodpověděl v nastaveném čase"},
    {rcCrcError, "chyba kontrolního součtu (CRC) v odpovědi modulu"},
    {rcForeignAddress, "odpověď přišla od modulu s jinou adresou"},
    {rcRefused, "modul příkaz odmítl"},
    {rcMalformedReply, "odpověď modulu má chybný formát"},
    {rcInvalidHandle, "neplatný identifikátor spojení"},
    {rcInvalidArgument, "neplatný parametr volání knihovny"},
    {rcTooManyLinks, "příliš mnoho otevřených spojení"},
    {rcNotAvailable, "operace není k dispozici"},
    {rcPortMissing, "port nebyl nalezen (zařízení neexistuje)"},
    {rcPortPermission, "k portu nemáte přístup (uživatel musí patřit do skupiny dialout)"},
    {rcPortBusy, "port používá jiný program"},
    {rcPortOpenFailed, "port nelze otevřít"},
    {rcPortSetupFailed, "nelze nastavit parametry portu"},
    {rcUnsupportedSpeed, "port nepodporuje zvolenou rychlost"},
    {rcDeviceNotConfigured, "pro toto rozhraní není v mapě portů (ports.map) určeno zařízení"},
    {rcIoError, "chyba čtení nebo zápisu na port"},
    {rcPortMapBadLine, "chybný řádek v mapě portů (ports.map)"},
    {rcPortMapUnreadable, "mapu portů (ports.map) nelze přečíst"},
    {rcInvalidIpAddress, "neplatná IP adresa"},
    {rcInvalidUdpPort, "neplatný UDP port"},
    {rcSocketError, "nelze vytvořit síťové spojení"},
    {rcNetworkError, "chyba síťové komunikace"},
};

struct Detail {
    std::mutex mutex;
    uint32_t code = rcOk;
    std::string text;  // empty: no detail
};

Detail& LastDetail() {
    static Detail detail;
    return detail;
}

}  // namespace

void SetResultDetail(uint32_t code, const std::string& text) {
    Detail& detail = LastDetail();
    std::lock_guard<std::mutex> lock(detail.mutex);
    detail.code = code;
    detail.text = text;
}

void ClearResultDetail() {
    SetResultDetail(rcOk, std::string());
}

std::string CurrentResultText(uint32_t code) {
    Detail& detail = LastDetail();
    std::lock_guard<std::mutex> lock(detail.mutex);
    if (detail.code == code && !detail.text.empty()) return detail.text;
    return ResultText(code);
}

const char* ResultText(uint32_t code) {
    for (const Entry& entry : kTexts) {
        if (entry.Code == code) return entry.Text;
    }
    return kUnknownCodeText;
}

}  // namespace drivers
