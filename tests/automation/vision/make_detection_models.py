#!/usr/bin/env python3
"""Writes the small ONNX detection models the detector tests and benchmark run.

Built locally from numpy arrays; nothing is downloaded. Opset 17 and IR
version 8 keep the files loadable by ONNX Runtime 1.21.

Usage: make_detection_models.py <output folder>
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
IR_VERSION = 8
FLOAT = TensorProto.FLOAT
HALF = TensorProto.FLOAT16


def save(graph, path):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="korvan-tests")
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    onnx.save(model, path)


def constant(name, array):
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(array, name + "_value"))


def constant_output_nodes(prefix, input_name, input_type, values, output_name, output_type):
    """output = values + 0 * mean(input): the output depends on the input, so
    it is computed at run time, yet always holds the given values."""
    nodes = []
    source = input_name
    if input_type != FLOAT:
        nodes.append(helper.make_node("Cast", [input_name], [prefix + "in_f"], to=FLOAT))
        source = prefix + "in_f"
    nodes += [
        helper.make_node("ReduceMean", [source], [prefix + "mean"], keepdims=0),
        constant(prefix + "zero", np.array(0.0, dtype=np.float32)),
        helper.make_node("Mul", [prefix + "mean", prefix + "zero"], [prefix + "nothing"]),
        constant(prefix + "values", values.astype(np.float32)),
    ]
    if output_type == FLOAT:
        nodes.append(helper.make_node("Add", [prefix + "values", prefix + "nothing"], [output_name]))
    else:
        nodes.append(helper.make_node("Add", [prefix + "values", prefix + "nothing"], [prefix + "sum"]))
        nodes.append(helper.make_node("Cast", [prefix + "sum"], [output_name], to=output_type))
    return nodes


def constant_model(path, values, input_shape=(1, 3, 640, 640), tensor_type=FLOAT, outputs=1):
    graph_inputs = [helper.make_tensor_value_info("images", tensor_type, list(input_shape))]
    nodes = []
    graph_outputs = []
    for index in range(outputs):
        name = "output%d" % index
        nodes += constant_output_nodes("o%d_" % index, "images", tensor_type, values, name, tensor_type)
        graph_outputs.append(helper.make_tensor_value_info(name, tensor_type, list(values.shape)))
    save(helper.make_graph(nodes, "constant", graph_inputs, graph_outputs), path)


def echo_model(path):
    """Gives back six input values as the scores of six post-processed rows:
    R, G, B of pixel (0, 0) and of pixel (320, 320) of a 640x640 input."""
    plane = 640 * 640
    indices = [c * plane for c in range(3)] + [c * plane + 320 * 640 + 320 for c in range(3)]
    rows = len(indices)
    boxes = np.tile(np.array([100, 200, 300, 400], dtype=np.float32), (1, rows, 1))
    classes = np.arange(rows, dtype=np.float32).reshape(1, rows, 1)
    nodes = [
        helper.make_node("Flatten", ["images"], ["flat"], axis=1),
        constant("indices", np.array(indices, dtype=np.int64)),
        helper.make_node("Gather", ["flat", "indices"], ["picked"], axis=1),
        constant("column", np.array([1, rows, 1], dtype=np.int64)),
        helper.make_node("Reshape", ["picked", "column"], ["scores"]),
        constant("boxes", boxes),
        constant("classes", classes),
        helper.make_node("Concat", ["boxes", "scores", "classes"], ["output0"], axis=2),
    ]
    graph = helper.make_graph(nodes, "echo",
                              [helper.make_tensor_value_info("images", FLOAT, [1, 3, 640, 640])],
                              [helper.make_tensor_value_info("output0", FLOAT, [1, rows, 6])])
    save(graph, path)


def realistic_model(path):
    """Stride-2 convolutions from a 640x640 image to a raw 80-class output of
    6400 anchors, at roughly the cost of a small real detector."""
    rng = np.random.default_rng(7)
    channels = [3, 32, 64, 128]
    nodes = []
    initializers = []
    source = "images"
    for index in range(3):
        weight = rng.normal(0, 0.2, (channels[index + 1], channels[index], 3, 3)).astype(np.float32)
        bias = np.zeros(channels[index + 1], dtype=np.float32)
        initializers += [numpy_helper.from_array(weight, "w%d" % index), numpy_helper.from_array(bias, "b%d" % index)]
        nodes.append(helper.make_node("Conv", [source, "w%d" % index, "b%d" % index], ["c%d" % index],
                                      strides=[2, 2], pads=[1, 1, 1, 1], kernel_shape=[3, 3]))
        nodes.append(helper.make_node("Relu", ["c%d" % index], ["r%d" % index]))
        source = "r%d" % index
    head = rng.normal(0, 0.05, (84, 128, 1, 1)).astype(np.float32)
    # Class scores start low, as on a frame without the objects.
    head_bias = np.concatenate([np.zeros(4), np.full(80, -6.0)]).astype(np.float32)
    initializers += [numpy_helper.from_array(head, "wh"), numpy_helper.from_array(head_bias, "bh")]
    nodes += [
        helper.make_node("Conv", [source, "wh", "bh"], ["head"], kernel_shape=[1, 1]),
        helper.make_node("Sigmoid", ["head"], ["probabilities"]),
        constant("shape", np.array([1, 84, 6400], dtype=np.int64)),
        helper.make_node("Reshape", ["probabilities", "shape"], ["output0"]),
    ]
    graph = helper.make_graph(nodes, "realistic",
                              [helper.make_tensor_value_info("images", FLOAT, [1, 3, 640, 640])],
                              [helper.make_tensor_value_info("output0", FLOAT, [1, 84, 6400])],
                              initializer=initializers)
    save(graph, path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    box = np.array([[[100, 240, 200, 340, 0.9, 0]]], dtype=np.float32)
    constant_model(os.path.join(folder, "raw_84x8400.onnx"), np.zeros((1, 84, 8400), dtype=np.float32))
    constant_model(os.path.join(folder, "post_box.onnx"), box)
    constant_model(os.path.join(folder, "post_box_f16.onnx"), box, tensor_type=HALF)
    constant_model(os.path.join(folder, "post_box_dynamic.onnx"), box, input_shape=("batch", 3, "height", "width"))
    constant_model(os.path.join(folder, "post_box_1ch.onnx"), box, input_shape=(1, 1, 640, 640))
    constant_model(os.path.join(folder, "post_box_2out.onnx"), box, outputs=2)
    echo_model(os.path.join(folder, "echo.onnx"))
    realistic_model(os.path.join(folder, "realistic.onnx"))
    with open(os.path.join(folder, "models.stamp"), "w") as stamp:
        stamp.write("ok\n")


if __name__ == "__main__":
    main()
