#include "studio/StudioLanguage.h"

#include <string>

#include "platform/MessageCatalogue.h"
#include "report/Language.h"

namespace studio {

void SpeakCzech() {
    platform::UseMessageCatalogue("rq270ctl");
    std::string notInstalled;  // then the English texts are what there is
    report::UseLanguage(report::Language::Czech, notInstalled);
}

}  // namespace studio
