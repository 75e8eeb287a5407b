#include "studio/StudioLanguage.h"

#include <string>

#include "cli/report/Language.h"
#include "platform/MessageCatalogue.h"

namespace studio {

void SpeakCzech() {
    platform::UseMessageCatalogue("rq270ctl");
    std::string notInstalled;  // then the English texts are what there is
    report::UseLanguage(report::Language::Czech, notInstalled);
}

}  // namespace studio
