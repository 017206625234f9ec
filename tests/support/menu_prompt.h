// The main menu's prompt: tests wait for it to know the door is ready for a key.
#pragma once

inline constexpr char kMenuPrompt[] = "Selection [D,t,r,u,k,q,h] -> ";
