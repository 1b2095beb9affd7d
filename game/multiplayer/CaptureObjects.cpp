#include "game/multiplayer/CaptureObjects.h"

// Placeholders until the capture objects land: consume what arrived, send nothing.
uint32_t MpMsg_DecodeCaptureItemPickUp(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeCaptureItemPickUp(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeCaptureItemDrop(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeCaptureItemDrop(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeCaptureItemCapture(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeCaptureItemCapture(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeCaptureItemTaken(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeCaptureItemTaken(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeCaptureItemState0(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeCaptureItemState0(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeCaptureItemDropped(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeCaptureItemDropped(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeCaptureItemCaptured(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeCaptureItemCaptured(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeCaptureItemReturned(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeCaptureItemReturned(uint8_t*, int32_t, uintptr_t) { return 0; }
