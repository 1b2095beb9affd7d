// What the player reached of a network game now lives with its owners: the
// names and message lines in the session (MpSession.h, SessionState.h), the
// spawn points and flags with the capture objects (CaptureObjects.h), the
// scores with the session's scores (SessionScores.h). Kept for the includes
// that still name it.
#pragma once
