// The cell graph an outside tool made for a level, "\vis4.VisGraph" in the level's folder, turned
// into the current scene's cells and portals: each see-through stretch of an edge between two
// cells becomes a tall open portal. A graph that would not fit the scene's visibility limits is
// refused, naming the file. Main thread only, inside a level build.
#pragma once

class eScene;
class eVisGraph4;

// False when the level folder has no graph file; otherwise the graph is added to the current
// scene and the answer is true.
bool importVisGraph(const char* levelFolder);

// The same for a graph already loaded, named for the errors.
void storeVisGraph(eScene& scene, const eVisGraph4& graph, const char* fileName);
