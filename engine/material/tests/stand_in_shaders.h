// A shader factory with two descriptions, where shader data find theirs: "stone" with a value of each
// kind (an int, a float, a bool), and the default "plain".
#pragma once

#include "engine/material/shader_data.h"
#include "engine/material/shader_factory.h"
#include "lang/text_utils.h"

class StandInShaders : public eShaderFactory {
public:
    StandInShaders() {
        plain = new eShaderDesc("plain");
        stone = new eShaderDesc("stone");
        stone->addInt("g_iLayers", 2);
        stone->addFloat("g_fShine", 0.5f);
        stone->addBool("g_bWet", true);
    }
    void load() override {}
    eShaderDesc* find(const char* name) override {
        for (eShaderDesc* description : {plain.get(), stone.get()})
            if (strEqualNoCase(description->name.c_str(), name))
                return description;
        return nullptr;
    }
    eShaderDesc* getDefault() override { return plain; }
    void setBlurAmount(float) override {}
    void setSelected(bool) override {}
    void setSelectionColor(float, float, float) override {}

    eRef<eShaderDesc> plain;
    eRef<eShaderDesc> stone;
};
