#include "devices/GLShader.h"

namespace {

constexpr GLsizei kLogLength = 256;

} // namespace

GLShader::~GLShader() {
    // The shader objects stay: a context that is gone took them along.
    if (!glUseProgram || !glDeleteProgram) return;
    glUseProgram(0);
    if (program_) glDeleteProgram(program_);
}

void GLShader::KeepLog(GLuint object, bool program) {
    char text[kLogLength + 1] = {};
    GLsizei length = 0;
    if (program)
        glGetProgramInfoLog(object, kLogLength, &length, text);
    else
        glGetShaderInfoLog(object, kLogLength, &length, text);
    log_.assign(text, static_cast<size_t>(length > 0 && length <= kLogLength ? length : 0));
}

bool GLShader::Compile(const char* source, GLenum type) {
    if (type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER) return false;
    GLuint shader = glCreateShader(type);
    if (!shader) return false;
    (type == GL_VERTEX_SHADER ? vertexShader_ : fragmentShader_) = shader;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1) return true;
    KeepLog(shader, false);
    return false;
}

bool GLShader::Link() {
    if (!vertexShader_ || !fragmentShader_) return false;
    if (program_) glDeleteProgram(program_);
    program_ = glCreateProgram();
    glAttachShader(program_, vertexShader_);
    glAttachShader(program_, fragmentShader_);
    glLinkProgram(program_);
    GLint status = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    if (status == 1) return true;
    KeepLog(program_, true);
    return false;
}
