// The device's part of the effects' programs: GLSL compiled and linked, uniforms found and set.
#include "engine/render/device/gfx_device.h"

#include <epoxy/gl.h>

// Null selects GL program 0. _usedProgram remembers the name GL has in use so that repeated calls
// skip glUseProgram; code that calls glUseProgram directly must put that name back.
void eGfxDevice::setProgram(eGfxProgram* program) {
    _program = program;
    GLuint name = program ? program->name : 0;
    if (name != _usedProgram) {
        glUseProgram(name);
        _usedProgram = name;
    }
}

// Returns 0 on failure, and only then writes the log. A shader that compiled belongs to the caller
// until linkProgram or deleteShader takes it.
std::uint32_t eGfxDevice::compileShader(eShaderStage stage, const std::string& source, std::string* log) {
    GLuint shader = glCreateShader(stage == eShaderStage::VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        // A longer log is cut to fit the buffer.
        glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
        *log = buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void eGfxDevice::deleteShader(std::uint32_t shader) {
    glDeleteShader(shader);
}

// Uses up both shaders whether or not the link succeeds, so the caller must not use or delete them
// afterwards. On failure the program record is left untouched.
bool eGfxDevice::linkProgram(eGfxProgram& program, std::uint32_t vertexShader, std::uint32_t fragmentShader,
                             std::string* log) {
    GLuint name = glCreateProgram();
    glAttachShader(name, vertexShader);
    glAttachShader(name, fragmentShader);
    glLinkProgram(name);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint ok = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetProgramInfoLog(name, sizeof buffer - 1, nullptr, buffer);
        *log = buffer;
        glDeleteProgram(name);
        return false;
    }
    program.name = name;
    // A uniform the program does not use gets location -1, which GL ignores when it is set.
    program.alphaFuncLocation = glGetUniformLocation(name, "dx_AlphaFunc");
    program.alphaRefLocation = glGetUniformLocation(name, "dx_AlphaRef");
    program.fogEnableLocation = glGetUniformLocation(name, "dx_FogEnable");
    program.fogColorLocation = glGetUniformLocation(name, "dx_FogColor");
    program.materialSourceLocation = glGetUniformLocation(name, "dx_MaterialSource");
    return true;
}

void eGfxDevice::deleteProgram(eGfxProgram& program) {
    // Unset it first: otherwise _program would keep pointing at it, and if GL gave the same name
    // to a new program, setProgram would take it for the one in use and skip the switch.
    if (_program == &program)
        setProgram(nullptr);
    glDeleteProgram(program.name);
    program.name = 0;
}

int eGfxDevice::getUniformLocation(const eGfxProgram& program, const char* name) const {
    return glGetUniformLocation(program.name, name);
}

// A sampler uniform holds a texture unit number and can only be set this way while its program is
// in use. Samplers the linked program lacks are skipped.
void eGfxDevice::setSamplerUnits(const eGfxProgram& program, std::span<const eSamplerUnit> samplers) {
    glUseProgram(program.name);
    for (const eSamplerUnit& sampler : samplers) {
        GLint location = glGetUniformLocation(program.name, sampler.name);
        if (location >= 0)
            glUniform1i(location, sampler.unit);
    }
    // Back to the program the device runs.
    glUseProgram(_usedProgram);
}

// Acts on the program in use, as do the two setters below, so setProgram has to come first.
void eGfxDevice::setUniformInts(int location, const std::int32_t* values, int count) {
    glUniform1iv(location, count, values);
}

// The count is of vectors, not floats: 3 columns and a count of 2 read 6 floats. Any width other
// than 1, 2 or 3 is sent as 4.
void eGfxDevice::setUniformFloats(int location, int columns, const float* values, int count) {
    switch (columns) {
    case 1:
        glUniform1fv(location, count, values);
        break;
    case 2:
        glUniform2fv(location, count, values);
        break;
    case 3:
        glUniform3fv(location, count, values);
        break;
    default:
        glUniform4fv(location, count, values);
        break;
    }
}

// Reads 16 floats for each matrix. The fourth row, where a row-vector matrix keeps its
// translation, lands in the shader's fourth column.
void eGfxDevice::setUniformMatrices(int location, const float* rows, int count) {
    // Rows go in as columns: a shader's M * v is the row vector v times M.
    glUniformMatrix4fv(location, count, GL_FALSE, rows);
}
