// The session's texts: the lists read from the game folder's text files,
// the name substitution of their templates, and the four message lines
// drawn over the view.
#pragma once
