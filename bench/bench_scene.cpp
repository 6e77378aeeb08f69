// Importing each FBX fixture into a Scene against the loading layer's load
// alone (measured side by side in the same iterations, so the ratio holds
// on a busy machine), and drawing a model for one frame against bare
// glDrawElements calls over the same arrays.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ufbx/ufbx.h"
#include "zarn-fbx.h"
#include "zarn-scene.h"

using namespace zarn;

namespace
{

using Clock = std::chrono::steady_clock;

// Reads the steady clock, which never steps backwards, so a change to the system time can't yield
// a negative duration.
double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The importer logs every node; the log is not what is measured.
class QuietStdout
{
public:
    // Redirects descriptor 1 itself, so output is silenced whichever code in the process writes
    // it. Flushing first sends text already buffered to the real stdout; otherwise it would end up
    // in /dev/null.
    QuietStdout()
    {
        fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        // The flush must come before the descriptor is restored, or log text still buffered would
        // appear on the real stdout.
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }

private:
    // Duplicate of the original stdout, owned by this object and closed once it has been put back.
    int saved;
};

std::string FixtureFolder()
{
    return std::string(ZARN_FIXTURES_DIR) + "/fbx/";
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one sample. An even
// count gives the upper middle one: for 1, 2, 3, 4 the index is 4 / 2 = 2, so the result is 3.
double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The two loads alternate which goes first, and medians are compared, so
// neither warm caches nor other work on the machine favour one side.
void BM_ImportVsLayer(benchmark::State& state, std::string path)
{
    ufbx_load_opts opts = {};
    opts.target_axes = ufbx_axes_right_handed_y_up;
    opts.target_unit_meters = 1.0;
    std::vector<double> layerTimes;
    std::vector<double> importTimes;
    QuietStdout quiet;
    bool layerFirst = true;
    for (auto _ : state)
    {
        double layerTime = 0;
        double importTime = 0;
        bool loaded = true;
        for (int step = 0; step < 2; ++step)
        {
            Clock::time_point start = Clock::now();
            // With layerFirst true, step 0 runs the layer and step 1 the import; with it false,
            // step 0 runs the import and step 1 the layer. Either way each runs once per
            // iteration.
            if ((step == 0) == layerFirst)
            {
                ufbx_scene* layer = ufbx_load_file(path.c_str(), &opts, nullptr);
                loaded = loaded && layer != nullptr;
                // Freeing counts towards the time here, as it does on the import side, so both
                // figures cover a full load and release.
                ufbx_free_scene(layer);
                layerTime = Seconds(start);
            }
            else
            {
                FBXFile file;
                Scene* scene = file.LoadFile(path, false);
                loaded = loaded && scene != nullptr;
                file.DeleteData();
                delete scene;
                importTime = Seconds(start);
            }
        }
        layerFirst = !layerFirst;
        // Leaving before the samples are stored keeps the two vectors the same length, holding
        // only pairs where both loads worked.
        if (!loaded)
        {
            state.SkipWithError("the file did not load");
            break;
        }
        layerTimes.push_back(layerTime);
        importTimes.push_back(importTime);
        // The benchmark's own time is the import alone; the layer's load shows up only in the
        // counters.
        state.SetIterationTime(importTime);
    }
    // Empty when the very first iteration failed, and Median can't take an empty vector.
    if (!layerTimes.empty())
    {
        double layer = Median(layerTimes);
        double import = Median(importTimes);
        state.counters["layer_us"] = layer * 1e6;
        state.counters["import_us"] = import * 1e6;
        // Extra time over the bare load: 250 us against 200 us gives (1.25 - 1) * 100 = 25.
        state.counters["conversion_pct"] = (import / layer - 1.0) * 100.0;
    }
}

bool EnsureWindow()
{
    static bool made = false;
    // glutInit may run only once per process, so both drawing benchmarks share one window.
    if (made)
        return true;
    // Checked beforehand because glutInit ends the whole program when it can't open a display.
    const char* display = getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        return false;
    int argc = 1;
    char name[] = "bench_scene";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowSize(640, 480);
    glutCreateWindow("bench_scene");
    made = true;
    return true;
}

// The card's present when the assets sit in the tree, else a fixture of
// eight shared meshes.
std::string ModelPath()
{
    std::string present = std::string(ZARN_SOURCE_DIR) + "/assets/wrapped_present.fbx";
    if (access(present.c_str(), R_OK) == 0)
        return present;
    return FixtureFolder() + "blender7400_instancing.fbx";
}

void SetUpView()
{
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 16 by 12 units over 640 by 480 pixels is 40 pixels per unit both ways, so nothing is
    // stretched.
    glOrtho(-8, 8, -6, 6, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
}

// Depth first, parent before children. A mesh shared by several nodes is added once for each, so
// the bare loop draws it as often as it is referenced. The pointers are borrowed from the scene.
void CollectMeshes(Node* node, std::vector<Mesh*>& out)
{
    if (node == nullptr)
        return;
    if (node->mesh != nullptr)
        out.push_back(node->mesh);
    for (Node* child : node->children)
        CollectMeshes(child, out);
}

void BM_DrawFrame(benchmark::State& state, bool bare)
{
    if (!EnsureWindow())
    {
        state.SkipWithError("no DISPLAY: drawing needs a (virtual) display");
        return;
    }
    Scene* scene = nullptr;
    {
        // Declared before the file, so it is destroyed after it and also silences anything printed
        // during that cleanup. The scene outlives this block.
        QuietStdout quiet;
        FBXFile file;
        scene = file.LoadFile(ModelPath(), false);
    }
    if (scene == nullptr)
    {
        state.SkipWithError("the model did not load");
        return;
    }
    std::vector<Mesh*> meshes;
    CollectMeshes(scene->GetRootNode(), meshes);
    SetUpView();
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (bare)
        {
            glEnableClientState(GL_VERTEX_ARRAY);
            for (Mesh* mesh : meshes)
            {
                glVertexPointer(3, GL_FLOAT, 0, mesh->positions);
                // The indices are 16-bit, and no node transform is applied, so this is only the
                // cost of submitting the arrays.
                glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_SHORT, mesh->indices);
            }
        }
        else
        {
            scene->Draw();
        }
        // Waits until the drawing is complete; without it the time could cover little more than
        // queuing commands.
        glFinish();
    }
    delete scene;
}

void RegisterImports()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(FixtureFolder().c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            std::string name = entry->d_name;
            // The length test keeps size() - 4 from wrapping around on short names. rfind with
            // position 0 matches only at the start, so "broken_a.fbx" is left out but
            // "a_broken_.fbx" stays.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".fbx") == 0 && name.rfind("broken_", 0) != 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir promises no order; sorting keeps the benchmark list the same between runs.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(FixtureFolder() + name);
    std::string present = std::string(ZARN_SOURCE_DIR) + "/assets/wrapped_present.fbx";
    if (access(present.c_str(), R_OK) == 0)
        paths.push_back(present);
    // The name keeps what follows the last slash: "/x/fbx/cube.fbx" becomes "Import/cube.fbx".
    // UseManualTime is what makes the SetIterationTime value count.
    for (const std::string& path : paths)
        benchmark::RegisterBenchmark(("Import/" + path.substr(path.rfind('/') + 1)).c_str(), BM_ImportVsLayer, path)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

} // namespace

// The import list depends on the folder's contents, so registration happens at run time and must
// come before RunSpecifiedBenchmarks.
int main(int argc, char** argv)
{
    RegisterImports();
    benchmark::RegisterBenchmark("DrawFrame/bare_arrays", BM_DrawFrame, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DrawFrame/scene", BM_DrawFrame, false)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
