#include "drivers/ResultCodes.h"

#include <mutex>

#include "protocol/UnknownCode.h"

namespace drivers {
namespace {

struct Entry {
    Result Code;
    const char* Text;
};

// One line per code of ResultCodes.h; the library's Error hands these out.
constexpr Entry kTexts[] = {
    {Result::Ok, "bez chyby"},
    {Result::Timeout, "modul neodpověděl v nastaveném čase"},
    {Result::CrcError, "chyba kontrolního součtu (CRC) v odpovědi modulu"},
    {Result::ForeignAddress, "odpověď přišla od modulu s jinou adresou"},
    {Result::Refused, "modul příkaz odmítl"},
    {Result::MalformedReply, "odpověď modulu má chybný formát"},
    {Result::InvalidHandle, "neplatný identifikátor spojení"},
    {Result::InvalidArgument, "neplatný parametr volání knihovny"},
    {Result::TooManyLinks, "příliš mnoho otevřených spojení"},
    {Result::NotAvailable, "operace není k dispozici"},
    {Result::PortMissing, "port nebyl nalezen (zařízení neexistuje)"},
    {Result::PortPermission, "k portu nemáte přístup (uživatel musí patřit do skupiny dialout)"},
    {Result::PortBusy, "port používá jiný program"},
    {Result::PortOpenFailed, "port nelze otevřít"},
    {Result::PortSetupFailed, "nelze nastavit parametry portu"},
    {Result::UnsupportedSpeed, "port nepodporuje zvolenou rychlost"},
    {Result::DeviceNotConfigured,
     "pro toto rozhraní není v mapě portů (ports.map) určeno zařízení"},
    {Result::IoError, "chyba čtení nebo zápisu na port"},
    {Result::PortMapBadLine, "chybný řádek v mapě portů (ports.map)"},
    {Result::PortMapUnreadable, "mapu portů (ports.map) nelze přečíst"},
    {Result::InvalidIpAddress, "neplatná IP adresa"},
    {Result::InvalidUdpPort, "neplatný UDP port"},
    {Result::SocketError, "nelze vytvořit síťové spojení"},
    {Result::NetworkError, "chyba síťové komunikace"},
    {Result::Unreachable,
     "LAN konvertor je nedostupný (na jeho adrese a portu nic nepřijímá nebo k němu nevede cesta)"},
};

// Code and text change together under the mutex, so a reader never pairs one failure's code with
// another's text.
struct Detail {
    std::mutex mutex;
    Result code = Result::Ok;
    std::string text;  // empty: no detail
};

Detail& LastDetail() {
    // Built on first use; the language makes that initialisation safe between threads.
    static Detail detail;
    return detail;
}

}  // namespace

void SetResultDetail(Result code, const std::string& text) {
    Detail& detail = LastDetail();
    std::lock_guard<std::mutex> lock(detail.mutex);
    detail.code = code;
    detail.text = text;
}

void ClearResultDetail() {
    // The empty text is what clears the detail. SetResultDetail takes the lock itself, and the
    // mutex is not recursive, so it must not be held here.
    SetResultDetail(Result::Ok, std::string());
}

std::string CurrentResultText(Result code) {
    Detail& detail = LastDetail();
    std::lock_guard<std::mutex> lock(detail.mutex);
    // With a detail stored for PortMapBadLine, asking for Timeout yields Timeout's table text and
    // the detail stays stored. The text is returned as a copy made under the lock.
    if (detail.code == code && !detail.text.empty()) return detail.text;
    return ResultText(code);
}

const char* ResultText(Result code) {
    for (const Entry& entry : kTexts) {
        if (entry.Code == code) return entry.Text;
    }
    // Reached by a value cast from a word that has no entry, such as 9.
    return kUnknownCodeText;
}

}  // namespace drivers
