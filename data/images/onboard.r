// Kennelco Pawpalio: the robot's side of the messenger's Wi-Fi link.
//
// The PC starts this program with RUN, sets __cmrcode_connectionWatchdog to 1 while it is
// connected and back to 0 when it leaves, and sets __cmrcode_emoticonToPlay to the number of
// each emoticon that a buddy sends. The messenger inserts one case per installed emoticon
// above its marker line below; everything else stays as it is.
//
// It rests with the action SIT, which every model's R-CODE runtime plays from its own MWC
// items, and greets the PC with item 26000, the greeting of the default actions.

GLOBAL:__cmrcode_emoticonToPlay:-1
GLOBAL:__cmrcode_emoticonCode:-1
GLOBAL:__cmrcode_knownAction:0
GLOBAL:__cmrcode_connectionWatchdog:0
GLOBAL:__cmrcode_pcpresent:0

:__cmrcode_mainloop
	IF:__cmrcode_connectionWatchdog:<>:__cmrcode_pcpresent:CALL:__cmrcode_followpc
	IF:__cmrcode_emoticonToPlay:<:0:THEN
		WAIT:100
	ELSE
		CALL:__cmrcode_playemoticon
	ENDIF
	GO:__cmrcode_mainloop

// Greets the PC when it comes and sits down when it leaves.
:__cmrcode_followpc
	SET:__cmrcode_pcpresent:__cmrcode_connectionWatchdog
	IF:__cmrcode_pcpresent:==:0:THEN
		PLAY:ACTION:SIT
	ELSE
		PLAY:MWCID:26000
	ENDIF
	WAIT
	RETURN

// Plays the emoticon the PC asked for. A request that comes in meanwhile waits for the next
// round; the number of an emoticon this stick does not hold plays nothing.
:__cmrcode_playemoticon
	SET:__cmrcode_emoticonCode:__cmrcode_emoticonToPlay
	SET:__cmrcode_emoticonToPlay:-1
	SET:__cmrcode_knownAction:0
	// *** DO NOT EDIT *** Actions configured by the messenger are inserted above this line
	IF:__cmrcode_knownAction:==:1:THEN
		WAIT
	ENDIF
	RETURN
