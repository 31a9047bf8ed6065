#pragma once

#include <QByteArray>
#include <QStringList>

// Programs in the shape of the robot maker's ERS-7 samples, written here from what is known
// of their forms: CR LF lines, numeric labels, a bare DO ... LOOP main loop, CASE:n:CALL:label,
// head moves polled with WHILE:Wait:>:0, and the greeting (2750) and angry (2471) items
// played by their MWCIDs.

// Greets when its head is touched (Head_ON), grumbles when its back is patted (Back_Pat).
inline QByteArray SensorDispatchProgram() {
    return QStringList{"// greets when its head is touched, grumbles when its back is patted",
                       "GLOBAL:mode:0",
                       "PLAY:ACTION:STAND",
                       "WAIT",
                       "DO",
                       "  SET:mode:0",
                       "  IF:Head_ON:=:1:THEN",
                       "    SET:mode:1",
                       "    SET:Head_ON:0",
                       "  ENDIF",
                       "  IF:Back_Pat:<>:0:THEN",
                       "    SET:mode:2",
                       "    SET:Back_Pat:0",
                       "  ENDIF",
                       "  SWITCH:mode",
                       "  CASE:1:CALL:1001",
                       "  CASE:2:CALL:1002",
                       "  CASE:ELSE:WAIT:200",
                       "LOOP",
                       ":1001",
                       "  PLAY:ACTION:MOVE_HEAD:0:30",
                       "  WHILE:Wait:>:0",
                       "  WEND",
                       "  PLAY:MWCID:2750",
                       "  WAIT",
                       "  RETURN",
                       ":1002",
                       "  PLAY:MWCID:2471",
                       "  WAIT:0",
                       "  PLAY:ACTION:MOVE_HEAD:0:0",
                       "  WHILE:Wait:>:0",
                       "  WEND",
                       "  RETURN",
                       ""}
        .join("\r\n")
        .toUtf8();
}

// Walks about at random and turns away from what is near (Distance) or from a cliff
// (Distance_Cliff); grumbles whenever its chin is touched (Jaw_ON, an interrupt).
inline QByteArray RandomWalkProgram() {
    return QStringList{"// walks about at random",
                       "GLOBAL:turn:0",
                       "ONCALL:Jaw_ON:=:1:2000",
                       "PLAY:ACTION:STAND",
                       "WAIT:0",
                       "DO",
                       "  RND:turn:-90:90",
                       "  PLAY:ACTION:TURN:turn",
                       "  PLAY:ACTION:WALK:0:100",
                       "  WAIT",
                       "  IF:Distance:<:200:1000",
                       "  OR:Distance_Cliff:>:300:1000",
                       "  ELSE::::1100",
                       ":1000",
                       "  PLAY:ACTION:STOP_WALK",
                       "  PLAY:ACTION:TURN:180",
                       ":1100",
                       "LOOP",
                       ":2000",
                       "  SET:Jaw_ON:0",
                       "  PLAY:MWCID:2471",
                       "  WAIT",
                       "  RESUME",
                       ""}
        .join("\r\n")
        .toUtf8();
}
