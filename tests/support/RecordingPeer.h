// A peer of a test session that records the game messages this machine
// sends, decoded into their types and payloads.
#pragma once
