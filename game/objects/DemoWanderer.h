// The attract mode's wanderer: an object of template 52 that roams the level
// for the camera to follow. Its roaming comes with the world objects.
#pragma once

class DynamicObject;

// The new wanderer, or null when it cannot be made.
DynamicObject* DemoWanderer_Create();
