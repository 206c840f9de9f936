#pragma once
// A GLSL program of one vertex and one fragment shader, with the log of its
// last failed compile or link.
#include <GL/glew.h>

#include <string>

class GLShader {
public:
    GLShader() = default;
    virtual ~GLShader();
    GLShader(const GLShader&) = delete;
    GLShader& operator=(const GLShader&) = delete;

    // type 35633 (vertex) or 35632 (fragment); false with the log kept.
    bool Compile(const char* source, GLenum type);
    // Both shaders needed; false with the log kept.
    bool Link();

    GLuint GetProgram() const { return program_; }
    const std::string& GetLog() const { return log_; }

private:
    void KeepLog(GLuint object, bool program);

    GLuint vertexShader_ = 0;
    GLuint fragmentShader_ = 0;
    GLuint program_ = 0;
    std::string log_;
};
