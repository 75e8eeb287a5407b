#pragma once
// The studio speaks Czech, as its windows do, whatever the user's locale: rq270ctl's texts it
// shows (a setting's meaning, a backup file's faults) come from rq270ctl's Czech catalogue.
// Where that catalogue or the Czech locale is not installed they stay English.

namespace studio {

void SpeakCzech();

}  // namespace studio
