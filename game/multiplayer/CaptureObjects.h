// The multiplayer game types' objects: the capture item (type 40), the
// capture base (41) and the spawn point (45), and the messages about the
// item (10 to 12 proposals to its owner, 13 to 17 its owner's events).
#pragma once

#include <cstdint>

uint32_t MpMsg_DecodeCaptureItemPickUp(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemPickUp(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemDrop(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemDrop(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemCapture(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemCapture(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemTaken(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemTaken(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemState0(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemState0(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemDropped(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemDropped(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemCaptured(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemCaptured(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemReturned(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemReturned(uint8_t* buffer, int32_t room, uintptr_t argument);
