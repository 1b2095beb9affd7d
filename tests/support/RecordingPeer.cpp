#include "support/RecordingPeer.h"
